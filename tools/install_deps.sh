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
  # tests only: render and meter the song (tools/song_figures.sh)
  ffmpeg sox
)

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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
