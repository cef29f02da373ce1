#!/usr/bin/env bash
# Builds the show for web pages and checks it against the native build: under node (monitor frames
# and the card's sound byte for byte) and in headless Chromium (check-mode frames, real-time play
# with sound, the page's messages). Installs and builds what it needs, the native build included.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --web-test
cmake --preset release >/dev/null
cmake --build build/release --target retrace forge_data
cmake --preset web >/dev/null
cmake --build --preset web
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
checked=(build/release/host/retrace build/web/site build/release/data)
node tests/web/node_equality.mjs "${checked[@]}"
node tests/web/browser_checks.mjs "${checked[@]}"
