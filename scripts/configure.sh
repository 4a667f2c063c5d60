#!/usr/bin/env bash
# Configures build folder $1 (Ninja) with the CMake arguments that follow, unless it is
# already configured with exactly those: the build re-runs CMake by itself when a CMake
# file changed, so configuring an unchanged tree again would only cost time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
want="$*"
stamp="$build/.calvex-configured"
if [[ -f "$build/build.ninja" && -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
  exit 0
fi
rm -f "$stamp"
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
printf '%s\n' "$want" >"$stamp"
