#!/usr/bin/env bash
# Installs dependencies, builds, and runs every test (native, front end, end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
