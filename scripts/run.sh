#!/usr/bin/env bash
# Installs dependencies, builds, and starts Calvex Desktop. Without a display
# (a server, a container) it runs on a virtual X display instead of failing.
# Whatever the program started ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

export CALVEX_RUN="run-$$-$RANDOM$RANDOM"
trap 'scripts/leftovers.sh "CALVEX_RUN=$CALVEX_RUN" $$ || true' EXIT

command=(build/calvex-desktop "$@")
# Without a session bus GLib would start one through X11 that outlives the program:
# give it its own, which ends with it.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  command=(dbus-run-session -- "${command[@]}")
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # A virtual display has no render device: draw through shared memory, or the
  # web view paints composited layers blank. Nobody reads its accessibility tree.
  export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER:-1}"
  export NO_AT_BRIDGE="${NO_AT_BRIDGE:-1}"
  command=(xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" "${command[@]}")
fi
"${command[@]}"
