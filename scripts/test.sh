#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test (native, front end, end to end,
# then the Windows cross build under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
status=0
(cd build && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
# The Windows build of the portable modules and the Win32 platform layer, under Wine.
scripts/test-windows.sh || status=$?
exit "$status"
