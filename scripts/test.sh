#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test (native, front end, end to end,
# then the Windows cross build under Wine). A process that anything here started and
# that is still running at the end fails the run by name (and is ended).
set -euo pipefail
cd "$(dirname "$0")/.."
export CALVEX_TEST_RUN="test-$$-$RANDOM$RANDOM"
finish() {
  local status=$?
  scripts/leftovers.sh "CALVEX_TEST_RUN=$CALVEX_TEST_RUN" $$ || status=1
  exit "$status"
}
trap finish EXIT

scripts/install-deps.sh all
scripts/build.sh
status=0
(cd build && ctest --output-on-failure -j"$(nproc)" "$@") || status=$?
# The Windows build of the portable modules and the Win32 platform layer, under Wine.
scripts/test-windows.sh || status=$?
exit "$status"
