#!/usr/bin/env bash
# Installs dependencies, builds, and starts Calvex Desktop. Without a display
# (a server, a container) it runs on a virtual X display instead of failing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # A virtual display has no render device: draw through shared memory, or the
  # web view paints composited layers blank.
  export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER:-1}"
  exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" \
    build/calvex-desktop "$@"
fi
exec build/calvex-desktop "$@"
