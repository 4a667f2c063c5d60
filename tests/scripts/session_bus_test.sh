#!/usr/bin/env bash
# scripts/session-bus.sh, as the run command uses it without a session bus: the program
# keeps its own streams, while the bus and the accessibility bus that the program has it
# start write nothing there, not even when Ctrl+C reaches them all; and nothing of theirs
# outlives the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export CALVEX_SESSION_BUS_TEST="test-$$-$RANDOM$RANDOM"
mark="CALVEX_SESSION_BUS_TEST=$CALVEX_SESSION_BUS_TEST"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# What a program does that makes the bus start a service (and talk about it).
program='echo "program says"; echo "program warns" >&2
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
echo "a11y bus up" >&2'

expect_streams() {  # case, expected stdout, expected stderr
  local out err
  out=$(cat "$work/out") err=$(cat "$work/err")
  [[ $out == "$2" ]] || fail "$1: stdout was: $out"
  [[ $err == "$3" ]] || fail "$1: stderr was: $err"
  "$root/scripts/leftovers.sh" "$mark" $$ || fail "$1: processes left behind"
}

# The program ends by itself.
env -u DBUS_SESSION_BUS_ADDRESS "$root/scripts/session-bus.sh" sh -c "$program" >"$work/out" 2>"$work/err" ||
  fail "ending by itself: exit status $?"
expect_streams "ending by itself" "program says" $'program warns\na11y bus up'

# Ctrl+C: SIGINT to the whole process group, bus and accessibility bus included. With job
# control the program gets a process group of its own, and SIGINT is not ignored in it as
# it would be in a background job of a script.
set -m
env -u DBUS_SESSION_BUS_ADDRESS "$root/scripts/session-bus.sh" \
  sh -c "$program"'; echo ready; exec sleep 60' >"$work/out" 2>"$work/err" &
group=$!
set +m
for _ in $(seq 300); do
  grep -qx ready "$work/out" && break
  sleep 0.1
done
grep -qx ready "$work/out" || fail "Ctrl+C: the program never got ready"
kill -INT -- "-$group"
wait "$group" || true
expect_streams "Ctrl+C" $'program says\nready' $'program warns\na11y bus up'

exit "$failed"
