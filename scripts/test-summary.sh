#!/usr/bin/env bash
# Usage: test-summary.sh STATUS STEP LEFT [JUNIT|CODE|WHAT ...]
# The closing lines of the test command: one line for each part that was started (WHAT, its
# runner's exit CODE and the JUnit file its CTest run wrote), a failing part after the
# passing ones; a line for the STEP that failed with STATUS before the tests ("done" when
# none did) and one when processes were LEFT running (1); last the whole run as
# "N passed, N failed", with ", N skipped" when any were.
set -euo pipefail
status=$1 step=$2 left=$3
shift 3

# The attribute $2 of the JUnit file $1's test suite (CTest writes it on the first element).
attribute() {
  grep -m1 -o "$2=\"[0-9]*\"" "$1" | tr -dc 0-9
}

# The names of the failed tests of JUnit file $1, at most five, comma-separated.
failed_names() {
  grep -o '<testcase name="[^"]*"[^>]*status="fail"' "$1" | sed 's/^<testcase name="\([^"]*\)".*/\1/' |
    head -n 5 | paste -sd, - | sed 's/,/, /g'
}

total_passed=0 total_failed=0 total_skipped=0
passing=() failing=()
for entry in "$@"; do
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
  line="test: $what: $passed passed, $failures failed, $skipped skipped"
  if ((failures > 0)); then
    more=""
    ((failures <= 5)) || more=", ..."
    failing+=("$line; FAILED: $(failed_names "$file")$more")
  elif ((code != 0)); then
    failing+=("$line; its runner failed (exit $code)")
  else
    passing+=("$line")
  fi
done
echo
for line in "${passing[@]}" "${failing[@]}"; do echo "$line"; done
if [[ $step != done ]]; then
  echo "test: FAILED while $step (exit $status); what comes after it did not run"
fi
if ((left)); then
  echo "test: FAILED: processes were left running (named above)"
fi
counts="$total_passed passed, $total_failed failed"
((total_skipped == 0)) || counts+=", $total_skipped skipped"
echo "$counts"
