#!/usr/bin/env bash
# Usage: run.sh [setup] [ARGUMENTS...]
# Installs what the programs need, builds them (and no test), and starts Calvex Desktop,
# or with "setup" Calvex Desktop Setup, with the arguments given. Without a display (a
# server, a container) it runs on a virtual X display instead of failing, and says which,
# so that it can be watched. Whatever the program started ends with it.
set -euo pipefail
cd "$(dirname "$0")/.."
program=build/calvex-desktop
if [[ ${1:-} == setup ]]; then
  program=build/calvex-desktop-setup
  shift
fi
scripts/install-deps.sh programs
scripts/build.sh programs

export CALVEX_RUN="run-$$-$RANDOM$RANDOM"
trap 'scripts/leftovers.sh "CALVEX_RUN=$CALVEX_RUN" $$ || true' EXIT

command=("$program" "$@")
# Without a session bus GLib would start one through X11 that outlives the program:
# give it its own, which ends with it.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
  command=(scripts/session-bus.sh "${command[@]}")
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  # A virtual display has no render device: draw through shared memory, or the
  # web view paints composited layers blank. Nobody reads its accessibility tree.
  export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER:-1}"
  export NO_AT_BRIDGE="${NO_AT_BRIDGE:-1}"
  # The display's number is known only inside: it is said there, before the program starts.
  announce='echo "run: on the virtual X display $DISPLAY, which has no window manager (see README.md)" >&2; exec "$@"'
  command=(xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp"
    bash -c "$announce" bash "${command[@]}")
fi
"${command[@]}"
