#!/usr/bin/env bash
# Makes docs/preview.webp: a short animated preview, a few seconds of several effects of the
# real show, each captured by the program itself (--capture), shrunk and joined into one
# looping animated WebP by cwebp and img2webp (scripts/install_deps.sh docs).
# Usage: scripts/preview.sh [BUILD_DIR]     (default: build; configured and built when needed)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
out=$root/docs/preview.webp
fps=10
width=400 height=300
limit=$((4 * 1024 * 1024))

for tool in cwebp img2webp; do
  command -v $tool >/dev/null || { echo "preview.sh: $tool is missing (scripts/install_deps.sh docs)" >&2; exit 1; }
done
[[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvik_demo -j2 >/dev/null
demo=$build/bin/tolvik_demo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Stretches of the show, START-END in ms of show time, in the show's order.
segments=(
  9000-11500     # turning lines
  31500-34000    # a point-cloud caption
  55000-57500    # streaming particles
  62500-65000    # the majority automaton
  78000-80500    # fire
  86000-88500    # the particle fountain
  126000-129000  # the end credits
)
frames=()
for segment in "${segments[@]}"; do
  from=${segment%-*} until=${segment#*-}
  dir=$work/$from
  "$demo" --capture "$dir" --start "$from" --until "$until" --fps $fps --seed 1 2>/dev/null
  for png in "$dir"/*.png; do
    webp=${png%.png}.webp
    cwebp -quiet -q 60 -resize $width $height "$png" -o "$webp"
    frames+=("$webp")
  done
  echo "  $from-$until ms"
done

img2webp -loop 0 -lossy -q 60 -d $((1000 / fps)) "${frames[@]}" -o "$out" >/dev/null
size=$(stat -c %s "$out")
echo "Wrote $out (${#frames[@]} frames, $size bytes)"
if ((size > limit)); then
  echo "preview.sh: the preview is over 4 MB; shorten the segments or lower the quality" >&2
  exit 1
fi
