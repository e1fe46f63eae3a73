#!/usr/bin/env bash
# Builds the show for the browser and writes the site to build-web/site/: index.html, the
# program (.js and .wasm), the three data files and the fonts. Serve it with
#   python3 -m http.server -d build-web/site
# The WebAssembly libraries, built from Debian's sources, go into build-web/deps/ (copied from
# the machine's library cache when another clone made them, scripts/cache.sh).
# The desktop build (build/, or TOLVIK_BUILD_DIR) composes the music module the site carries.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${TOLVIK_JOBS:-$(nproc)}
build=$(realpath -m "${TOLVIK_BUILD_DIR:-build}")

scripts/install_deps.sh show web
# Debian's emscripten runs its tools with the node on the path; a node that is not Debian's
# own does not look in /usr/share/nodejs for the modules Debian installs there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Newer node's own fetch cannot load a .wasm by path, as emscripten 3.1.6 asks it to.
export NODE_OPTIONS="${NODE_OPTIONS:-} --no-experimental-fetch"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" --target show_module

TOLVIK_JOBS=$jobs scripts/web_deps.sh build-web/deps

emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release \
  -DTOLVIK_WEB_DEPS="$PWD/build-web/deps/prefix" -DTOLVIK_SITE_DIR="$PWD/build-web/site" \
  -DTOLVIK_MODULE_FILE="$build/bin/Aryx.s3m" >/dev/null
cmake --build build-web/cmake -j"$jobs"
echo "build_web.sh: the site is in build-web/site (python3 -m http.server -d build-web/site)"
