#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and playing need (idempotent; run as root).
#   --web       also what the web build and its server need (emscripten, python3)
#   --web-test  also what the web checks need (chromium, and npm for puppeteer-core)
#   --package   also what making the Debian package needs (dpkg-dev for its dependencies, file)
#   --package-check  also what checking the package needs (lintian)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev
  libsdl2-dev
  libpng-dev
  libfreetype-dev fonts-dejavu-core
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libx264-dev
  libopenmpt-dev
  xvfb xdotool x11-apps
)
case "${1:-}" in
  "") ;;
  --web) packages+=(emscripten python3) ;;
  --web-test)
    packages+=(emscripten python3 chromium)
    # Node.js may come from elsewhere with its own npm.
    command -v npm >/dev/null || packages+=(npm)
    ;;
  --package) packages+=(dpkg-dev file) ;;
  --package-check) packages+=(dpkg-dev file lintian) ;;
  *) echo "usage: $0 [--web | --web-test | --package | --package-check]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q "install ok installed" || missing+=("${package}")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
