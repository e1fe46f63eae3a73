#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the tests need, only those missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev libpng-dev libopenmpt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libcairo2-dev
  fonts-dejavu-core fonts-liberation2 fonts-wine
  openmpt123 xmp
  clang libclang-rt-14-dev
)

# The browser build and its tests (tools/build_web.sh, tools/test_web.sh): emscripten with its
# compiler and optimiser, and Chromium to play the page headless. Only with --web.
web_packages=(emscripten binaryen clang lld chromium nodejs)
if [[ "${1:-}" == "--web" ]]; then
  packages=("${web_packages[@]}")
  # Node's package manager comes with node from other sources; Debian packs it apart.
  command -v npm >/dev/null || packages+=(npm)
fi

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
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=900 install -y --no-install-recommends "${missing[@]}"
