#!/usr/bin/env bash
# Installs dependencies, builds, and starts Calvex Desktop. Without a display
# (a server, a container) it runs on a virtual X display instead of failing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" \
    build/calvex-desktop "$@"
fi
exec build/calvex-desktop "$@"
