#!/usr/bin/env bash
# Builds the show for web pages and serves it on http://127.0.0.1:8080/ (Ctrl+C stops).
#   scripts/web.sh                   install what is needed, build, serve
#   scripts/web.sh --build-only DIR  write the static site (index.html, scripts, module, data) into DIR
# The forge runs natively (build/release); the show is compiled with Debian's emscripten.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
address=127.0.0.1
port=8080

site_dir=""
case "${1:-}" in
  "") ;;
  --build-only)
    if [ $# -ne 2 ] || [ -z "$2" ]; then echo "usage: $0 [--build-only DIR]" >&2; exit 2; fi
    site_dir="$2"
    ;;
  *) echo "usage: $0 [--build-only DIR]" >&2; exit 2 ;;
esac
# Resolved before leaving the caller's folder.
if [ -n "${site_dir}" ]; then
  if [ -e "${site_dir}" ] && [ ! -d "${site_dir}" ]; then echo "$0: ${site_dir} exists and is not a folder" >&2; exit 2; fi
  mkdir -p "${site_dir}"
  site_dir="$(cd "${site_dir}" && pwd)"
fi

cd "${repo}"
./scripts/install-deps.sh --web
cmake --preset release >/dev/null
cmake --build build/release --target forge_data
cmake --preset web >/dev/null
cmake --build --preset web

site_files=(index.html page.js worker.js audio_worklet.js retrace.js retrace.wasm FILELINK.LNK)
if [ -n "${site_dir}" ]; then
  for file in "${site_files[@]}"; do cp "build/web/site/${file}" "${site_dir}/${file}"; done
  echo "The site is in ${site_dir}"
  exit 0
fi
echo "Serving the show on http://${address}:${port}/ (Ctrl+C stops)"
exec python3 -m http.server --bind "${address}" --directory build/web/site "${port}"
