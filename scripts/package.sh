#!/usr/bin/env bash
# Builds the Debian package, build/release/package/retrace_VERSION_ARCH.deb, and prints its path.
# Installs what is needed (dpkg-shlibdeps works out the package's dependencies) and builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --package >&2
cmake --preset release >/dev/null
cmake --build --preset release --target retrace manual_page_gz forge_icon package_changelog >&2
rm -f build/release/package/retrace_*.deb
(cd build/release && cpack -G DEB >&2)
ls build/release/package/retrace_*.deb
