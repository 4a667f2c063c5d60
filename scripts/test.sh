#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test (native, front end, end to end,
# then the Windows cross build under Wine). A process that anything here started and
# that is still running at the end fails the run by name (and is ended).
# The last lines tell the outcome, whatever scrolled past before: one line for each part
# that ran (a failing part after the passing ones), then the whole run as
# "N passed, N failed" (", N skipped" when any were), which CI reads as the last line; it
# starts with "FAILED:" and names what failed when anything did.
set -euo pipefail
cd "$(dirname "$0")/.."
export CALVEX_TEST_RUN="test-$$-$RANDOM$RANDOM"
results=$(mktemp -d)
step="installing the dependencies"
# One entry per part that was started, as scripts/test-summary.sh takes them.
parts=()

finish() {
  local status=$? left=0
  scripts/leftovers.sh "CALVEX_TEST_RUN=$CALVEX_TEST_RUN" $$ || { status=1; left=1; }
  scripts/test-summary.sh "$status" "$step" "$left" "${parts[@]}" || status=1
  rm -rf "$results"
  exit "$status"
}
trap finish EXIT

# Runs one part that ends in a CTest run, given its description, its JUnit file and its
# command; the run goes on after a failing part, and the whole fails with it.
status=0
run_part() {
  local what=$1 file=$2 code=0
  shift 2
  step="running the $what"
  "$@" || code=$?
  parts+=("$file|$code|$what")
  ((code == 0)) || status=$code
}

scripts/install-deps.sh all
step="building"
scripts/build.sh
run_part "native, front-end and end-to-end tests" "$results/native.xml" \
  bash -c 'cd build && exec ctest --output-on-failure -j"$(nproc)" --output-junit "$0" "$@"' "$results/native.xml" "$@"
# The Windows build of the portable modules and the Win32 platform layer, under Wine.
run_part "Windows build and tests under Wine" "$results/windows.xml" \
  scripts/test-windows.sh --output-junit "$results/windows.xml"
step=done
exit "$status"
