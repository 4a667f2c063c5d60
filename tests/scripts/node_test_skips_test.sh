#!/usr/bin/env bash
# The runner of the node test suites (tests/support/node_tests/run.mjs): a run that passed
# but skipped a test ends with exit code 77, which CTest shows as skipped, and names what
# it skipped; a failure wins over a skip; a run without skips keeps its own exit code.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

cat >"$work/passes.test.mjs" <<'JS'
import { test } from 'node:test';
test('passes', () => {});
JS
cat >"$work/skips.test.mjs" <<'JS'
import { describe, it, test } from 'node:test';
test('skips at run time', (t) => t.skip('no such thing here'));
describe('a skipped group', { skip: 'left out' }, () => it('inside', () => {}));
JS
cat >"$work/fails.test.mjs" <<'JS'
import { test } from 'node:test';
test('fails', () => { throw new Error('broken'); });
JS

expect() {  # case, expected exit code, pattern its error output must hold (or ''), files
  local name=$1 code=$2 pattern=$3 got=0
  shift 3
  node "$root/tests/support/node_tests/run.mjs" --test "$@" >"$work/out" 2>"$work/err" || got=$?
  ((got == code)) || fail "$name: exit $got, not $code"$'\n'"$(cat "$work/out" "$work/err")"
  [[ -z $pattern ]] || grep -q "$pattern" "$work/err" || fail "$name: no '$pattern' in"$'\n'"$(cat "$work/err")"
}

expect "all passed" 0 '' "$work/passes.test.mjs"
expect "a skip beside a pass" 77 'skips at run time (no such thing here)' "$work/passes.test.mjs" "$work/skips.test.mjs"
expect "a skipped group" 77 'a skipped group (left out)' "$work/skips.test.mjs"
expect "a failure beside a skip" 1 '' "$work/skips.test.mjs" "$work/fails.test.mjs"
grep -q 'fails' "$work/out" || fail "the usual report is not on standard output"

exit "$failed"
