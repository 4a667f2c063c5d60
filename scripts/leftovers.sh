#!/usr/bin/env bash
# Usage: leftovers.sh NAME=VALUE [PID...]
# Ends every process whose environment holds NAME=VALUE, other than the PIDs given (the
# caller), and names them on stderr; exits 1 when there were any. A command marks what it
# starts with a fresh value, so this finds its processes however far they moved from their
# parent (daemons, orphans), and nothing of other runs. Call it without the mark itself.
set -uo pipefail
mark=$1
shift
# Processes started from here must not carry the mark themselves.
name=${mark%%=*}
if [[ -n "${!name+set}" ]]; then
  exec env -u "$name" "$0" "$mark" "$@"
fi
skip=" $* $$ "

# Whether the environment file $1 holds the mark.
has_mark() {
  local entry
  while IFS= read -r -d '' entry; do
    [[ $entry == "$mark" ]] && return 0
  done 2>/dev/null <"$1"
  return 1
}

marked() {
  local dir pid stat task
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [[ $skip == *" $pid "* ]] && continue
    if has_mark "$dir/environ"; then
      echo "$pid"
      continue
    fi
    # A process whose main thread has ended while others run on (pthread_exit in main)
    # shows as a zombie, and its environment only through those other threads.
    IFS= read -r stat 2>/dev/null <"$dir/stat" || continue
    [[ $stat == *") Z "* ]] || continue
    for task in "$dir"/task/*; do
      if has_mark "$task/environ"; then
        echo "$pid"
        break
      fi
    done
  done
}

describe() {
  local name args
  name=$(cat "/proc/$1/comm" 2>/dev/null) || return 0
  args=$(tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | cut -c1-160)
  echo "  $name (pid $1): $args"
}

# What was told to end a moment ago may still be on its way out: give it a bounded while,
# five seconds by the clock (a walk of /proc takes a good part of a second of its own).
microseconds() { echo "${EPOCHREALTIME//[.,]/}"; }
deadline=$(($(microseconds) + 5000000))
left=()
while :; do
  mapfile -t left < <(marked)
  ((${#left[@]})) || exit 0
  (($(microseconds) < deadline)) || break
  sleep 0.1
done
echo "left running (now ended):" >&2
for pid in "${left[@]}"; do describe "$pid" >&2; done
for pid in "${left[@]}"; do kill -KILL "$pid" 2>/dev/null; done
exit 1
