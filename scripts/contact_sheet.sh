#!/usr/bin/env bash
# Makes docs/contact-sheet.png: one frame of every effect and mode, each captured by the show
# itself from a one-line timeline, tiled 4 x 4 at 320 x 240 by make_icon, with thin lines between
# the tiles. Crops only where no text is cut. Needs no image tools beyond the build.
# Usage: scripts/contact_sheet.sh [BUILD_DIR]     (default: build; configured and built when needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$root/docs/contact-sheet.png

[[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvik_demo make_icon -j2 >/dev/null
demo=$build/bin/tolvik_demo
tool=$build/tools/make_icon

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tiles=()

# shoot LABEL KIND PARAM MS [CROP [FROM]]: the frame at show time MS of a show running only this effect,
# built at show time FROM (default 0); CROP is X,Y,W,H of the 800 x 600 frame, "" for all of it.
shoot() {
  local label=$1 kind=$2 param=$3 at=$4 crop=${5:-} from=${6:-0}
  local dir=$work/$kind-$param
  mkdir -p "$dir/data"
  printf '0 %d %d\n' "$kind" "$param" >"$dir/data/Efekty.dat"
  cp "$build/bin/Napisy.dat" "$dir/data/"
  "$demo" --data "$dir/data" --capture "$dir/frames" --start "$from" --until "$at" --shots "$at" --fps 25 --seed 1 \
    2>/dev/null
  local frame
  frame=$(printf '%s/frames/%07d.png' "$dir" "$at")
  tiles+=("$label=$frame${crop:+@$crop}")
  echo "  $label"
}

echo "Capturing:"
centre=200,150,400,300                  # the middle quarter at half size, for fine detail
shoot 1 1 0 1000 300,225,200,150        # noise at full size: a whole frame averages to grey
shoot 2/1 2 1 2000
shoot 2/2 2 2 18000 "" 18000            # the wave is strongest late in its 19.2 s cycle
shoot 3 3 0 4000
shoot 4 4 0 4000
shoot 5 5 0 3000
shoot 6/0 6 0 3000                      # the cloud turns with the clock; at 3 s it faces the viewer
shoot 6/1 6 1 3000
shoot 6/2 6 2 3000
shoot 7 7 0 3000
shoot 8 8 0 6000
shoot 9/0 9 0 3000 $centre
shoot 9/1 9 1 3000 $centre
shoot 9/2 9 2 3000
shoot 9/3 9 3 1200
shoot 10 10 0 9000                      # whole frame: the credits' rows are wider than any crop

"$tool" sheet "$out" 4 320 240 "${tiles[@]}"
echo "Wrote $out ($(stat -c %s "$out") bytes)"
