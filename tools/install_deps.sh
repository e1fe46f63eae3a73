#!/usr/bin/env bash
# Installs the Debian packages the build, the show and the tests need, only those missing.
#   tools/install_deps.sh            the show and its tests
#   tools/install_deps.sh windows    also the Windows cross-build and its Wine tests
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

# The Windows program: MinGW-w64 (POSIX threads), resource compiler, Wine to run its tests,
# Xvfb, xdotool and xwd for the full-screen test, zip for the package, dpkg-dev for the libraries' sources.
windows_packages=(
  g++-mingw-w64-x86-64 mingw-w64-tools wine64 xvfb xdotool x11-apps zip unzip dpkg-dev
)
[[ "${1:-}" == windows ]] && packages+=("${windows_packages[@]}")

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
