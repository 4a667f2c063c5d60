#!/usr/bin/env bash
# Usage: test-summary.sh STATUS STEP LEFT [JUNIT|CODE|WHAT ...]
# The closing lines of the test command: one line for each part that was started (WHAT, its
# runner's exit CODE and the JUnit file its CTest run wrote), a failing part after the
# passing ones, naming the tests that failed or were skipped; a line for the STEP that
# failed with STATUS before the tests ("done" when none did) and one when processes were
# LEFT running (1); last the whole run as "N passed, N failed", with ", N skipped" when any
# were. When anything failed, that last line starts with "FAILED:" and ends with what
# failed, so that a run that stopped before its tests never reads like an empty pass.
set -euo pipefail
status=$1 step=$2 left=$3
shift 3

# The attribute $2 of the JUnit file $1's test suite (CTest writes it on the first element).
attribute() {
  grep -m1 -o "$2=\"[0-9]*\"" "$1" | tr -dc 0-9
}

# The names of the tests of JUnit file $1 whose status is one of $2 (a regular
# expression), at most five, comma-separated, with ", ..." when there are more.
names_with_status() {
  local names
  names=$(grep -oE "<testcase name=\"[^\"]*\"[^>]*status=\"($2)\"" "$1" |
    sed 's/^<testcase name="\([^"]*\)".*/\1/' || true)
  [[ -n $names ]] || return 0
  local count
  count=$(wc -l <<<"$names")
  head -n 5 <<<"$names" | paste -sd, - | sed 's/,/, /g' | tr -d '\n'
  ((count <= 5)) || printf ', ...'
}

total_passed=0 total_failed=0 total_skipped=0
passing=() failing=() reasons=()
for entry in "$@"; do
  IFS='|' read -r file code what <<<"$entry"
  if [[ ! -s $file ]]; then
    failing+=("test: $what: stopped before its tests had run to their end (exit $code)")
    reasons+=("$what stopped before its tests had run to their end")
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
  ((skipped == 0)) || line+="; SKIPPED: $(names_with_status "$file" 'notrun|disabled')"
  if ((failures > 0)); then
    failed=$(names_with_status "$file" fail)
    failing+=("$line; FAILED: $failed")
    reasons+=("$what: $failed")
  elif ((code != 0)); then
    failing+=("$line; its runner failed (exit $code)")
    reasons+=("$what: its runner failed (exit $code)")
  else
    passing+=("$line")
  fi
done
if [[ $step != done ]]; then
  reasons+=("failed while $step (exit $status)")
fi
if ((left)); then
  reasons+=("processes were left running")
fi
if ((status != 0 && ${#reasons[@]} == 0)); then
  reasons+=("the test command ended with exit $status")
fi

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
if ((${#reasons[@]} > 0)); then
  joined=$(printf '%s; ' "${reasons[@]}")
  echo "FAILED: $counts; ${joined%; }"
else
  echo "$counts"
fi
