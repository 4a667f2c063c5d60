#!/usr/bin/env bash
# Usage: session-bus.sh PROGRAM [ARGUMENTS...]
# Runs PROGRAM on a session bus of its own, which ends with it. The bus and the services it
# starts on demand (the accessibility bus and its registry, dconf) write notes of their own,
# and on Ctrl+C, which reaches them too, that they were interrupted: their streams are
# /dev/null, the program keeps this script's.
set -euo pipefail
exec 3>&1 4>&2
exec dbus-run-session -- sh -c 'exec "$@" >&3 2>&4 3>&- 4>&-' program "$@" >/dev/null 2>&1
