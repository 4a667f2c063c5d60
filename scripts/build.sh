#!/usr/bin/env bash
# Usage: build.sh [programs]
# Configures (once) and builds into build/: everything (the release build that ships, with
# its tests), or with "programs" only the two programs and what they are made of. Warnings
# are errors in every build, so the run and test commands, and CI, share one build folder
# with one configuration and never rebuild for a flag.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/configure.sh build -DCALVEX_WERROR=ON
if [[ ${1:-} == programs ]]; then
  # A build with nothing to do prints only Ninja's own two lines: left out, so that the run
  # command then shows just what the program says.
  cmake --build build --target calvex-desktop calvex-desktop-setup |
    sed -u -e '/^\[0\/[0-9]*\] Re-checking globbed directories\.\.\.$/d' -e '/^ninja: no work to do\.$/d'
  exit 0
fi
# A folder first configured by the run command left out the tests whose tools were not
# installed then; the test command has installed them since. Configuring again with the
# same arguments adds them and rebuilds nothing of the programs.
missing=build/calvex-test-parts-missing
if [[ -f $missing ]]; then
  cmake -S . -B build >/dev/null
  if [[ -f $missing ]]; then
    echo "build: not built for want of their tools:" >&2
    sed 's/^/  /' "$missing" >&2
  fi
fi
cmake --build build
