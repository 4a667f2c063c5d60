#!/usr/bin/env bash
# Installs dependencies, builds, and starts Calvex Desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/calvex-desktop "$@"
