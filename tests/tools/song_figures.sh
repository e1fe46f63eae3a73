#!/usr/bin/env bash
# Renders the composed song with openmpt123 and prints the five figures that say whether it has
# a shape and a dark enough top:
#   loudness range (LRA), the breakdown's short-term loudness under the peak's, integrated
#   loudness and true peak (all from ffmpeg's EBU R128 meter), and the energy above 10 kHz
#   relative to the whole (sox: RMS after a 10 kHz high-pass against the plain RMS).
# The breakdown and the peak are found from the composer's section map (s3m_composer --sections).
#
# usage: tests/tools/song_figures.sh [--check] [MODULE [COMPOSER]]
#   MODULE defaults to build/bin/Aryx.s3m, COMPOSER to build/tools/s3m_composer.
#   --check exits 1 when a figure misses its target (LRA >= 6 LU, breakdown >= 6 LU under the
#   peak, integrated -18..-14 LUFS, true peak < -1 dBTP, above 10 kHz <= -24 dB).
#   Exits 77 when openmpt123, ffmpeg or sox is missing.
set -euo pipefail

check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
module=${1:-$root/build/bin/Aryx.s3m}
composer=${2:-$root/build/tools/s3m_composer}

for tool in openmpt123 ffmpeg sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "song_figures: $tool is not installed (scripts/install_deps.sh installs it)" >&2
    exit 77
  fi
done
[[ -f $module ]] || { echo "song_figures: no module at $module" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/song.s3m"
# 16-bit at the show's mixing rate, as the show hears it.
openmpt123 --quiet --render --samplerate 44100 --no-float --force "$work/song.s3m" >/dev/null 2>&1
wav=$work/song.s3m.wav
[[ -s $wav ]] || { echo "song_figures: openmpt123 rendered nothing" >&2; exit 1; }

"$composer" --sections >"$work/sections"
ffmpeg -nostats -hide_banner -i "$wav" -af ebur128=peak=true:framelog=info -f null - 2>"$work/meter" || {
  echo "song_figures: ffmpeg failed" >&2; exit 1; }
all=$(sox "$wav" -n stat 2>&1 | awk '/^RMS +amplitude/ {print $3}')
high=$(sox "$wav" -n highpass 10000 stat 2>&1 | awk '/^RMS +amplitude/ {print $3}')

# The short-term value at time t covers the 3 s before t; a section's values are those whose
# window lies wholly inside it, averaged as loudness values.
awk -v check="$check" -v all="$all" -v high="$high" '
  FNR == NR { start[NR] = $1 + 0; end[NR] = $2 + 0; role[NR] = $3; sections = NR; next }
  / t: / && / S:/ {
    t = $0; sub(/.* t: */, "", t); sub(/ .*/, "", t); t += 0
    s = $0; sub(/.* S: */, "", s); sub(/ .*/, "", s); s += 0
    for (i = 1; i <= sections; ++i)
      if (t >= start[i] + 3 - 1e-6 && t <= end[i] + 1e-6) { sum[role[i]] += s; count[role[i]]++ }
  }
  /Integrated loudness:/ { summary = "I" }
  summary == "I" && /I: / { integrated = $2 + 0 }
  /LRA: / && !/ t: / { lra = $2 + 0 }
  /True peak:/ { summary = "P" }
  summary == "P" && /Peak: / { peak = $2 + 0 }
  END {
    if (!count["breakdown"] || !count["peak"]) { print "song_figures: the section map names no breakdown or no peak" > "/dev/stderr"; exit 1 }
    drop = sum["peak"] / count["peak"] - sum["breakdown"] / count["breakdown"]
    top = 20 * log(high / all) / log(10)
    printf "loudness range      %6.1f LU     (at least 6)\n", lra
    printf "breakdown under peak%6.1f LU     (at least 6)\n", drop
    printf "integrated loudness %6.1f LUFS   (-18 to -14)\n", integrated
    printf "true peak           %6.1f dBTP   (under -1)\n", peak
    printf "above 10 kHz        %6.1f dB     (at most -24)\n", top
    if (check && !(lra >= 6 && drop >= 6 && integrated >= -18 && integrated <= -14 && peak < -1 && top <= -24)) {
      print "song_figures: a figure misses its target" > "/dev/stderr"
      exit 1
    }
  }' "$work/sections" "$work/meter"
