#!/usr/bin/env bash
# Where a video recording's processor time goes, and what the encoder's settings cost in
# quality: the program alone (its frames piped to a stand-in encoder), the whole recording as
# an author makes it, and x264 at the settings before and now on the same frames, each with its
# SSIM against the program's own frames, overall and per effect.
# Usage: tests/measure/video_export.sh [BUILD_DIR] [UNTIL_MS]   (default: build, 30000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build}")
until=${2:-30000}
demo=$build/bin/tolvik_demo
command -v ffmpeg >/dev/null || { echo "video_export.sh: ffmpeg is missing (scripts/install_deps.sh test)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((until * 60 / 1000 + 1))

# A stand-in ffmpeg that keeps the frames the program pipes to it.
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<'STUB'
#!/usr/bin/env bash
for a in "$@"; do last=$a; done
if [[ " $* " == *" pipe:0 "* ]]; then cat >"$RAW_OUT"; fi
: >"${last#file:}"
STUB
chmod +x "$work/bin/ffmpeg"

cpu() {  # cpu LABEL COMMAND...: processor time (user + system, children included) per frame
  local t
  /usr/bin/time -o "$work/time.txt" -f '%U %S' "${@:2}" >/dev/null 2>&1
  t=$(tail -1 "$work/time.txt")
  awk -v t="$t" -v n="$frames" -v l="$1" 'BEGIN { split(t, a, " "); printf "  %-34s %6.1f ms/frame (%.1f s)\n", l, (a[1] + a[2]) * 1000 / n, a[1] + a[2] }'
}

echo "Recording the show's first $until ms at 60 fps ($frames frames):"
RAW_OUT=$work/frames.rgb PATH=$work/bin:$PATH cpu "program, frames to a pipe" \
  "$demo" --capture "$work/stub.mp4" --until "$until" --seed 1
cpu "program and ffmpeg, as recorded" "$demo" --capture "$work/show.mp4" --until "$until" --seed 1
raw=(-f rawvideo -pix_fmt rgb24 -video_size 800x600 -framerate 60 -i "$work/frames.rgb")
cpu "ffmpeg: conversion to yuv420p only" ffmpeg -nostdin -y "${raw[@]}" -pix_fmt yuv420p -f null -

ssim() {  # ssim FILE: mean SSIM over all frames, then per effect of the timeline
  ffmpeg -nostdin -loglevel error -i "$1" "${raw[@]}" -lavfi "[0:v][1:v]ssim=stats_file=$work/ssim.txt" -f null -
  python3 - "$work/ssim.txt" "$root/data/Efekty.dat" <<'PY'
import sys
entries = []
for line in open(sys.argv[2], encoding="latin-1"):
    f = line.split()
    if len(f) >= 3 and all(x.lstrip("-").isdigit() for x in f[:3]) and 1 <= int(f[1]) <= 10:
        entries.append((int(f[0]), f"{f[1]}/{f[2]}"))
per, values = {}, []
for line in open(sys.argv[1]):
    fields = dict(x.split(":", 1) for x in line.split()[:5])
    ms = (int(fields["n"]) - 1) * 1000 // 60
    effect = max((e for e in entries if e[0] <= ms), default=(0, "-"))[1]
    per.setdefault(effect, []).append(float(fields["All"]))
    values.append(float(fields["All"]))
print(f"    SSIM {sum(values) / len(values):.4f};", ", ".join(f"{k} {sum(v) / len(v):.4f}" for k, v in per.items()))
PY
}

for settings in "medium 20" "superfast 17"; do
  set -- $settings
  cpu "x264 $1, CRF $2" ffmpeg -nostdin -y "${raw[@]}" -c:v libx264 -preset "$1" -crf "$2" -pix_fmt yuv420p \
    -f matroska "$work/$1.mkv"
  ssim "$work/$1.mkv"
done
