#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test (the web build's checks too).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release -j2
./scripts/web-test.sh
