#!/usr/bin/env bash
# Usage: fuzz.sh [seconds] [target...]
# Fuzzes each parser of outside input (fuzz/*.cpp) with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer for `seconds` (default 600) each, at most CALVEX_FUZZ_JOBS
# (default 4) at a time, in build-fuzz/. New inputs go to build-fuzz/corpus/<target>; a
# failing input is written to build-fuzz/findings/<target>/ and fails the run. Copy a finding
# into fuzz/corpus/<target>/ once it is fixed: the test command replays that folder.
# Builds with clang 16 (Debian 12's clang 14 cannot compile libstdc++'s <expected>), which
# this script installs; not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
jobs=${CALVEX_FUZZ_JOBS:-4}
build=${CALVEX_FUZZ_BUILD_DIR:-build-fuzz}

packages=(clang-16 libclang-rt-16-dev)
installed=$(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p installed" <<<"$installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "fuzz: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The program's own build and its dependencies need to be there too.
scripts/install-deps.sh programs >/dev/null
CC=clang-16 CXX=clang++-16 scripts/configure.sh "$build" -DCALVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(sed -n 's/^calvex_fuzz_target(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

run_one() {
  local target=$1
  local corpus="$build/corpus/$target" findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  # The seeds are read, never written: new inputs go to the build folder's corpus.
  if "$build/fuzz/fuzz_$target" "$corpus" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
      -print_final_stats=1 -artifact_prefix="$findings/" >"$build/fuzz-$target.log" 2>&1; then
    echo "fuzz: $target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$target.log") runs, nothing found"
  else
    echo "fuzz: $target: FOUND something, see $build/fuzz-$target.log and $findings/" >&2
    return 1
  fi
}

for target in "${targets[@]}"; do
  rm -f "$build/fuzz-$target.failed"
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  { run_one "$target" || touch "$build/fuzz-$target.failed"; } &
done
wait
for target in "${targets[@]}"; do
  [[ ! -f "$build/fuzz-$target.failed" ]] || exit 1
done
