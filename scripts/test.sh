#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test (native, front end, end to end,
# then the Windows cross build under Wine). A process that anything here started and
# that is still running at the end fails the run by name (and is ended).
# The last lines tell the outcome, whatever scrolled past before: one line for each part
# that ran (a failing part after the passing ones), then the whole run as
# "N passed, N failed" (", N skipped" when any were), which CI reads as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
export CALVEX_TEST_RUN="test-$$-$RANDOM$RANDOM"
results=$(mktemp -d)
step="installing the dependencies"
# One entry per part that was started: "<JUnit file>|<its runner's exit status>|<what it is>".
parts=()

# The attribute $2 of the JUnit file $1's test suite (CTest writes it on the first element).
attribute() {
  grep -m1 -o "$2=\"[0-9]*\"" "$1" | tr -dc 0-9
}

# The names of the failed tests of JUnit file $1, at most five, comma-separated.
failed_names() {
  grep -o '<testcase name="[^"]*"[^>]*status="fail"' "$1" | sed 's/^<testcase name="\([^"]*\)".*/\1/' |
    head -n 5 | paste -sd, - | sed 's/,/, /g'
}

summarise() {
  local status=$1 left=$2 entry file code what tests failures skipped passed
  local total_passed=0 total_failed=0 total_skipped=0
  local passing=() failing=()
  for entry in "${parts[@]}"; do
    IFS='|' read -r file code what <<<"$entry"
    if [[ ! -s $file ]]; then
      failing+=("test: $what: stopped before its tests had run to their end (exit $code)")
      continue
    fi
    tests=$(attribute "$file" tests)
    failures=$(attribute "$file" failures)
    skipped=$(($(attribute "$file" skipped) + $(attribute "$file" disabled)))
    passed=$((tests - failures - skipped))
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failures))
    total_skipped=$((total_skipped + skipped))
    local line="test: $what: $passed passed, $failures failed, $skipped skipped"
    if ((failures > 0)); then
      local more=""
      ((failures <= 5)) || more=", ..."
      failing+=("$line; FAILED: $(failed_names "$file")$more")
    elif ((code != 0)); then
      failing+=("$line; its runner failed (exit $code)")
    else
      passing+=("$line")
    fi
  done
  echo
  for entry in "${passing[@]}" "${failing[@]}"; do echo "$entry"; done
  if [[ $step != done ]]; then
    echo "test: FAILED while $step (exit $status); no test ran after that"
  fi
  if ((left)); then
    echo "test: FAILED: processes were left running (named above)"
  fi
  local counts="$total_passed passed, $total_failed failed"
  ((total_skipped == 0)) || counts+=", $total_skipped skipped"
  echo "$counts"
}

finish() {
  local status=$? left=0
  scripts/leftovers.sh "CALVEX_TEST_RUN=$CALVEX_TEST_RUN" $$ || { status=1; left=1; }
  summarise "$status" "$left"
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
