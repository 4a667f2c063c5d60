#!/usr/bin/env bash
# Cross-builds the portable modules, the Win32 platform layer and their tests for
# Windows x86-64 (mingw-w64) into build-win/ and runs the tests under Wine.
# Needs what scripts/install-deps.sh installs. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALVEX_WIN_BUILD_DIR:-build-win}
scripts/configure.sh "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw.cmake" \
  -DCALVEX_WERROR=ON -DCALVEX_BUILD_BENCH=OFF
cmake --build "$build"

# A private, headless Wine: its own prefix inside the build folder, no display,
# no debug chatter, UTF-8 locale (registry text passed on command lines is
# converted with it), and no crash dialog that would wait for a click.
export WINEPREFIX="$PWD/$build/wineprefix"
export WINEDEBUG=-all
export LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
wine64=/usr/lib/wine/wine64

if [[ ! -f "$WINEPREFIX/.calvex-ready" ]]; then
  echo "test-windows: creating the Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  # No Mono or Gecko: nothing here needs .NET or HTML rendering.
  WINEDLLOVERRIDES="mscoree=;mshtml=" wineboot --init >/dev/null 2>&1
  "$wine64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
  wineserver -w
  touch "$WINEPREFIX/.calvex-ready"
fi

# One persistent server for the whole run; without it every test process
# would start its own and wait for it. (It fails only when one already runs.)
wineserver -p 2>/dev/null || true
# The first program on a fresh server starts Wine's own background services, which keep
# the streams they inherit open until the server ends: let them inherit /dev/null rather
# than the output pipe of a test (CTest would wait for that pipe to close).
"$wine64" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
