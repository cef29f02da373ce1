#!/usr/bin/env bash
# Installs what is needed, builds, and plays the show (options are passed on to retrace).
# retrace runs in the caller's folder, where a recording made for want of a display is put.
set -euo pipefail
caller="$PWD"
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
cd "$caller"
exec "$repo/build/release/host/retrace" "$@"
