#!/usr/bin/env bash
# Copies the free fonts the show falls back to (the files platform/common/bundled_fonts.h names, from
# DejaVu, Liberation and Wine's look-alikes of the Windows UI fonts) and their licences into a
# folder: the fonts/ of the Windows zip.
#
#   scripts/collect_fonts.sh DEST
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 DEST" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
dest=$1
mkdir -p "$dest"
dirs=(/usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/liberation2 /usr/share/wine/fonts)
for name in $(grep -o '[A-Za-z_-]*\.ttf' "$root/platform/common/bundled_fonts.h" | sort -u); do
  found=
  for d in "${dirs[@]}"; do [[ -f $d/$name ]] && { found=$d/$name; break; }; done
  [[ -n $found ]] || { echo "$0: $name not found in ${dirs[*]} (install fonts-dejavu-core fonts-liberation2 fonts-wine)" >&2; exit 1; }
  cp "$found" "$dest/"
done
cp /usr/share/doc/fonts-dejavu-core/copyright "$dest/LICENSE-DejaVu.txt"
cp /usr/share/doc/fonts-liberation2/copyright "$dest/LICENSE-Liberation.txt"
cp /usr/share/doc/fonts-wine/copyright "$dest/LICENSE-Wine-fonts.txt"
