#!/usr/bin/env bash
# Configures and builds everything into build/ (CI=true turns warnings into errors).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B build -G Ninja -DCALVEX_WERROR="$werror" >/dev/null
cmake --build build
