#!/usr/bin/env bash
# Installs the Debian packages of the named sets, only those missing.
#
#   scripts/install_deps.sh show         what building and running the show needs (./run.sh)
#   scripts/install_deps.sh show test    that, and what the tests, benchmarks and fuzzing need (./test.sh)
#   scripts/install_deps.sh docs         the WebP tools for scripts/preview.sh
#   scripts/install_deps.sh release      the Debian packaging tools and lintian (scripts/release.sh)
#   scripts/install_deps.sh web          emscripten and Chromium for the browser build (scripts/build_web.sh)
#   scripts/install_deps.sh windows      MinGW-w64 and Wine for the Windows build (scripts/build_windows.sh)
#
# Without a set name it installs "show test".
set -euo pipefail

show=(
  cmake g++ make pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev libopenmpt-dev
  fonts-dejavu-core fonts-liberation2 fonts-wine
)
test=(
  libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libcairo2-dev
  openmpt123 xmp
  clang libclang-rt-14-dev
  desktop-file-utils xvfb xfonts-base
  # lint the manual page (the ManualPage test)
  mandoc
  # render and meter the song (tests/tools/song_figures.sh)
  ffmpeg sox
  # the compiler cache every native build of test.sh goes through (scripts/cache.sh)
  ccache
  # the site's fonts are checked as scripts/ttf_to_woff.py makes them
  python3
)
docs=(webp)
# The release files (scripts/release.sh): the Debian package's tools and its checker.
release=(debhelper dpkg-dev lintian)
# The browser build and its tests (scripts/build_web.sh, tests/web/test_web.sh): emscripten with its
# compiler and optimiser, Python for the fonts' WOFF (scripts/ttf_to_woff.py), and Chromium to
# play the page headless.
web=(emscripten binaryen clang lld python3 chromium nodejs)
# The Windows program (scripts/build_windows.sh, tests/windows/test_windows.sh): MinGW-w64 with POSIX
# threads and its resource compiler, the libraries' Debian sources (dpkg-dev), zip, and Wine,
# Xvfb, the X tools and ffmpeg (to read a screenshot) to run and watch it.
windows=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools dpkg-dev
         zip unzip wine64 xvfb xdotool x11-utils x11-apps ffmpeg)

[[ $# -gt 0 ]] || set -- show test
packages=()
for set_name in "$@"; do
  case $set_name in
    show) packages+=("${show[@]}") ;;
    test) packages+=("${test[@]}") ;;
    docs) packages+=("${docs[@]}") ;;
    release) packages+=("${release[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    web) packages+=("${web[@]}")
         # Node's package manager comes with node from other sources; Debian packs it apart.
         command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "install_deps.sh: unknown set '$set_name' (show, test, docs, release, web, windows)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another apt run may hold the lock (an update timer, a second terminal): wait for it.
apt=(apt-get -o DPkg::Lock::Timeout=900)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
