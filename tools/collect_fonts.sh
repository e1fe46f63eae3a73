#!/usr/bin/env bash
# Copies the free fonts the show falls back to (DejaVu, Liberation, Wine's look-alikes of the
# Windows UI fonts) and their licences into a folder: the fonts/ of the Windows zip, and the
# one folder both builds read when their pictures are compared (TOLVIK_FONT_DIR).
#
#   tools/collect_fonts.sh DEST
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: $0 DEST" >&2; exit 2; }
dest=$1
mkdir -p "$dest"
copy() { # PACKAGE LICENCE_NAME FILES...
  local package=$1 licence=$2; shift 2
  local f found=0
  for f in "$@"; do [[ -f $f ]] && { cp "$f" "$dest/"; found=1; }; done
  [[ $found == 1 ]] || { echo "$0: no fonts of $package (install it)" >&2; exit 1; }
  cp "/usr/share/doc/$package/copyright" "$dest/$licence"
}
copy fonts-dejavu-core LICENSE-DejaVu.txt /usr/share/fonts/truetype/dejavu/DejaVu{Sans,SansMono,Serif}{,-Bold}.ttf
copy fonts-liberation2 LICENSE-Liberation.txt /usr/share/fonts/truetype/liberation2/Liberation*-{Regular,Bold}.ttf
copy fonts-wine LICENSE-Wine-fonts.txt \
  /usr/share/wine/fonts/{tahoma,tahomabd,fixedsys,ms_sans_serif,courier,small_fonts,system}.ttf
