#!/usr/bin/env bash
# Installs what is needed, builds, and plays the show (options are passed on to retrace).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/host/retrace "$@"
