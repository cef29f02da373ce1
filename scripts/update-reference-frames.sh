#!/usr/bin/env bash
# Rewrites the reference frames of the parts (tests/reference/<part>/frames.txt hashes and the
# PNGs beside them) after a deliberate change of content. Look at the PNGs before committing.
#   scripts/update-reference-frames.sh [BUILD_DIR] [GTEST_FILTER]
# BUILD_DIR defaults to build/release; GTEST_FILTER to every part's run at its cue.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release}"
filter="${2:-*AtItsCue*}"
if [ ! -f "${build}/build.ninja" ]; then
  cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "${build}" -j2 parts_tests
RETRACE_UPDATE_REFERENCE=1 "${build}/tests/parts_tests" --gtest_filter="${filter}"
git status --short tests/reference
