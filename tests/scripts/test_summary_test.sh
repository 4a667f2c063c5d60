#!/usr/bin/env bash
# scripts/test-summary.sh on the JUnit files of real CTest runs: the closing lines state
# a failing part after a passing one, whichever ran last, name what was skipped, and end
# with the whole run's counts; a run that failed says so on that last line with what
# failed, however few tests ran (a part or step that stopped early included).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# A project with a passing, a failing and a skipping test.
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(parts NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skips COMMAND sh -c "exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work/project" -B "$work/build" >/dev/null
(cd "$work/build" && ctest --output-junit "$work/failing.xml" >/dev/null 2>&1) && fail "the failing run passed"
(cd "$work/build" && ctest -R passes --output-junit "$work/passing.xml" >/dev/null 2>&1) || fail "the passing run failed"
(cd "$work/build" && ctest -R 'passes|skips' --output-junit "$work/skipping.xml" >/dev/null 2>&1) ||
  fail "the run with a skip failed"

expect_last_lines() {  # case, expected closing lines, arguments of the summary
  local name=$1 expected=$2
  shift 2
  local got
  got=$("$root/scripts/test-summary.sh" "$@" | tail -n "$(wc -l <<<"$expected")")
  [[ $got == "$expected" ]] || fail "$name: the closing lines were:"$'\n'"$got"
}

expect_last_lines "the failing part ran first" \
  "test: second part: 1 passed, 0 failed, 0 skipped
test: first part: 1 passed, 1 failed, 1 skipped; SKIPPED: skips; FAILED: fails
FAILED: 2 passed, 1 failed, 1 skipped; first part: fails" \
  8 done 0 "$work/failing.xml|8|first part" "$work/passing.xml|0|second part"

expect_last_lines "all passed" \
  "test: first part: 1 passed, 0 failed, 0 skipped
test: second part: 1 passed, 0 failed, 0 skipped
2 passed, 0 failed" \
  0 done 0 "$work/passing.xml|0|first part" "$work/passing.xml|0|second part"

expect_last_lines "a skip is named and counted, never as a pass" \
  "test: first part: 1 passed, 0 failed, 1 skipped; SKIPPED: skips
1 passed, 0 failed, 1 skipped" \
  0 done 0 "$work/skipping.xml|0|first part"

expect_last_lines "a part stopped before its tests, processes were left" \
  "test: first part: 1 passed, 0 failed, 0 skipped
test: second part: stopped before its tests had run to their end (exit 2)
test: FAILED: processes were left running (named above)
FAILED: 1 passed, 0 failed; second part stopped before its tests had run to their end; processes were left running" \
  1 done 1 "$work/passing.xml|0|first part" "$work/missing.xml|2|second part"

expect_last_lines "the build failed" \
  "test: FAILED while building (exit 1); what comes after it did not run
FAILED: 0 passed, 0 failed; failed while building (exit 1)" \
  1 building 0

expect_last_lines "a runner failed although its tests passed" \
  "test: first part: 1 passed, 0 failed, 0 skipped; its runner failed (exit 3)
FAILED: 1 passed, 0 failed; first part: its runner failed (exit 3)" \
  3 done 0 "$work/passing.xml|3|first part"

expect_last_lines "the run failed for a reason no part names" \
  "test: first part: 1 passed, 0 failed, 0 skipped
FAILED: 1 passed, 0 failed; the test command ended with exit 4" \
  4 done 0 "$work/passing.xml|0|first part"

exit "$failed"
