#!/usr/bin/env bash
# Configures (once) and builds everything into build/: the release build that ships,
# with its tests. Warnings are errors in every build, so the run and test commands,
# and CI, share one build folder and never rebuild for a flag.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/configure.sh build -DCALVEX_WERROR=ON
cmake --build build
