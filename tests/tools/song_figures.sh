#!/usr/bin/env bash
# Prints the figures that say whether the composed song has a shape, a tune and a clean mix, each with
# its target:
#   the tune, read from the composer's own note data (s3m_composer --notes): the hook's widest leap,
#     the share of the lead's notes on its three most used pitches, the share of its bars on its most
#     used rhythm (the rows its notes start on), the time of the first bar that plays the hook's steps
#     on any channel, and the registers of lead, bell and arpeggio (which must not overlap);
#   the loudness, from renders by openmpt123 metered by ffmpeg's EBU R128 meter: loudness range (LRA),
#     the breakdown's short-term loudness under the peak's, the peak's over the first theme's,
#     integrated loudness, true peak, and the lead (lead and echo channels) over the pads (pad and
#     chorus channels), each played alone (s3m_composer --only), in the theme and in the peak sections;
#   the spectrum (sox, steep sinc filters): the share of the energy below 100 Hz, the 2-4 kHz band
#     against the 250-500 Hz band, and the energy above 10 kHz (10 kHz high-pass) against the whole;
#   the ending: the loudest sample in the 20 ms before the music stops (141.0 s, or the song's end if
#     earlier) and after it, and whether the last chord (pad and chorus channels) outlasts the rest.
# Sections and their roles come from the composer's section map (s3m_composer --sections).
#
# usage: tests/tools/song_figures.sh [--check] [MODULE [COMPOSER]]
#   MODULE defaults to build/bin/Aryx.s3m, COMPOSER to build/tools/s3m_composer.
#   --check exits 1 when a figure misses its target. Exits 77 when openmpt123, ffmpeg or sox is missing.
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
pads=pad1,pad2,pad3,chorus1,chorus2,chorus3
cp "$module" "$work/song.s3m"
"$composer" --only lead,echo "$work/lead.s3m"
"$composer" --only "$pads" "$work/pads.s3m"
"$composer" --only kick,snare,hat,bass,lead,echo,bell,arp,crash "$work/rest.s3m"
"$composer" --sections >"$work/sections"
"$composer" --notes >"$work/notes"
"$composer" "$work/again.s3m"
cmp -s "$module" "$work/again.s3m" || { echo "song_figures: $module is not what $composer writes" >&2; exit 1; }

# 16-bit at the show's mixing rate, as the show hears it.
for name in song lead pads rest; do
  openmpt123 --quiet --render --samplerate 44100 --no-float --force "$work/$name.s3m" >/dev/null 2>&1
  [[ -s $work/$name.s3m.wav ]] || { echo "song_figures: openmpt123 rendered nothing for $name" >&2; exit 1; }
  ffmpeg -nostats -hide_banner -i "$work/$name.s3m.wav" -af ebur128=peak=true:framelog=info -f null - \
    2>"$work/$name.meter" || { echo "song_figures: ffmpeg failed" >&2; exit 1; }
done
wav=$work/song.s3m.wav

rms() { sox "$wav" -n "$@" stat 2>&1 | awk '/^RMS +amplitude/ {print $3}'; }
all=$(rms)
low=$(rms sinc -n 32767 -100)
mids=$(rms sinc -n 32767 250-500)
presence=$(rms sinc -n 32767 2000-4000)
high=$(rms highpass 10000)

# Peak level (dBFS) of every 10 ms of the last seconds: "TIME LEVEL", TIME the window's start.
song_end=$(awk 'END { print $2 }' "$work/sections")
stop=$(awk -v e="$song_end" 'BEGIN { print (e < 141.0 ? e : 141.0) }')
from=$(awk -v s="$stop" 'BEGIN { print s - 6 }')
windows() {
  ffmpeg -nostats -hide_banner -ss "$from" -i "$1" -af \
    "asetnsamples=n=441:p=0,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats.Overall.Peak_level:file=-" \
    -f null - 2>/dev/null |
    awk -v from="$from" '/pts_time:/ { sub(/.*pts_time:/, ""); t = $1 + from }
                         /Peak_level=/ { sub(/.*=/, ""); print t, ($1 == "-inf" ? -999 : $1 + 0) }'
}
windows "$wav" >"$work/song.windows"
windows "$work/pads.s3m.wav" >"$work/pads.windows"
windows "$work/rest.s3m.wav" >"$work/rest.windows"

awk -v check="$check" -v all="$all" -v low="$low" -v mids="$mids" -v presence="$presence" -v high="$high" \
    -v stop="$stop" -v work="$work" '
  function db(x) { return 20 * log(x) / log(10) }
  function max(a, b) { return a > b ? a : b }
  # The short-term value at time t covers the 3 s before t; a section'"'"'s values are those whose window
  # lies wholly inside it, averaged as loudness values.
  function meter(name,    line, t, s, i, n, f) {
    f = work "/" name ".meter"; summary = ""
    while ((getline line < f) > 0) {
      if (line ~ / t: / && line ~ / S:/) {
        t = line; sub(/.* t: */, "", t); sub(/ .*/, "", t); t += 0
        s = line; sub(/.* S: */, "", s); sub(/ .*/, "", s); s += 0
        for (i = 1; i <= sections; ++i)
          if (t >= start[i] + 3 - 1e-6 && t <= end[i] + 1e-6) {
            sum[name, role[i]] += s; count[name, role[i]]++
            if (i == first_theme) { sum[name, "first theme"] += s; count[name, "first theme"]++ }
          }
      } else if (line ~ /Integrated loudness:/) summary = "I"
      else if (summary == "I" && line ~ /I: /) { split(line, w, " "); integrated[name] = w[2] + 0 }
      else if (line ~ /LRA: / && line !~ / t: /) { split(line, w, " "); lra[name] = w[2] + 0 }
      else if (line ~ /True peak:/) summary = "P"
      else if (summary == "P" && line ~ /Peak: /) { split(line, w, " "); true_peak[name] = w[2] + 0 }
    }
    close(f)
  }
  function mean(name, r) {
    if (!count[name, r]) { print "song_figures: no " r " section long enough to meter" > "/dev/stderr"; exit 1 }
    return sum[name, r] / count[name, r]
  }
  # The start of the last 10 ms window louder than -60 dBFS.
  function last_sound(name,    line, f, w, last) {
    f = work "/" name ".windows"; last = -1
    while ((getline line < f) > 0) { split(line, w, " "); if (w[2] >= -60) last = w[1] + 0 }
    close(f)
    return last
  }
  function tail_peak(name,    line, f, w, peak) {
    f = work "/" name ".windows"; peak = -999
    while ((getline line < f) > 0) { split(line, w, " "); if (w[1] + 0.005 >= stop - 0.02) peak = max(peak, w[2]) }
    close(f)
    return peak
  }
  function report(label, value, unit, target, ok) {
    printf "%-28s %7s %-6s (%s)%s\n", label, value, unit, target, ok ? "" : "   <- misses"
    if (!ok) missed = 1
  }

  FILENAME ~ /sections$/ {
    start[FNR] = $1 + 0; end[FNR] = $2 + 0; role[FNR] = $3; sections = FNR
    if ($3 == "theme" && !first_theme) first_theme = FNR
    next
  }
  # notes: "hook STEPS..." then "TIME BAR ROW CHANNEL MIDI TOP"
  $1 == "hook" { steps = NF - 1; for (i = 2; i <= NF; ++i) { hook[i - 1] = $i + 0; leap = max(leap, $i < 0 ? -$i : $i + 0) }; next }
  {
    t = $1 + 0; bar = $2; row = $3; ch = $4; pitch = $5 + 0; top = $6 + 0
    if (!(ch in lowest) || pitch < lowest[ch]) lowest[ch] = pitch
    if (!(ch in highest) || top > highest[ch]) highest[ch] = top
    # the notes of each bar, per channel, for the hook search
    k = ch SUBSEP bar
    if (!(k in seq)) { seq[k] = ""; bar_time[k] = t - row * 0.12; order[++bars_seen] = k }
    seq[k] = seq[k] " " pitch
    if (ch != "lead") next
    lead_notes++; per_pitch[pitch]++
    if (!first_lead) first_lead = t + 1e-9
    if (!(bar in figure)) lead_bars++
    figure[bar] = figure[bar] "," row
  }
  END {
    for (q in per_pitch) { n = per_pitch[q]; if (n > top1) { top3 = top2; top2 = top1; top1 = n } else if (n > top2) { top3 = top2; top2 = n } else if (n > top3) top3 = n }
    for (b in figure) figures[figure[b]]++
    for (f in figures) if (figures[f] > common) { common = figures[f]; common_figure = f }
    first_hook = -1
    for (i = 1; i <= bars_seen; ++i) {
      k = order[i]; n = split(seq[k], ps, " ")
      for (s = 1; s + steps <= n; ++s) {
        hit = 1
        for (j = 1; j <= steps; ++j) if (ps[s + j] - ps[s + j - 1] != hook[j]) hit = 0
        if (hit && (first_hook < 0 || bar_time[k] < first_hook)) { first_hook = bar_time[k]; split(k, hook_where, SUBSEP) }
      }
    }

    meter("song"); meter("lead"); meter("pads")
    drop = mean("song", "peak") - mean("song", "breakdown")
    lift = mean("song", "peak") - mean("song", "first theme")
    lead_theme = mean("lead", "theme") - mean("pads", "theme")
    lead_peak = mean("lead", "peak") - mean("pads", "peak")
    below_100 = 100 * (low / all) ^ 2
    presence_db = db(presence / mids)
    top_db = db(high / all)
    tail = tail_peak("song")
    chord_end = last_sound("pads"); rest_end = last_sound("rest")

    print "tune (from s3m_composer --notes)"
    report("hook: widest leap", leap, "semis", "at least 5, a fourth", leap >= 5)
    report("lead: three top pitches", sprintf("%.0f", 100 * (top1 + top2 + top3) / lead_notes), "%", "at most 40, of " lead_notes " notes", (top1 + top2 + top3) <= 0.4 * lead_notes)
    report("lead: commonest rhythm", sprintf("%.0f", 100 * common / lead_bars), "%", "at most 25, " common " of " lead_bars " bars on rows " substr(common_figure, 2), common <= 0.25 * lead_bars)
    report("first bar with the hook", first_hook < 0 ? "none" : sprintf("%.2f", first_hook), "s", "before 25, on " hook_where[1], first_hook >= 0 && first_hook < 25)
    printf "%-28s %7.2f %-6s (%.1f lead notes a second)\n", "lead enters", first_lead, "s", lead_notes / end[sections]
    registers_ok = lowest["lead"] > highest["arp"] && lowest["bell"] > highest["lead"]
    report("registers arp|lead|bell", sprintf("%d-%d|%d-%d|%d-%d", lowest["arp"], highest["arp"], lowest["lead"], highest["lead"], lowest["bell"], highest["bell"]), "midi", "apart", registers_ok)
    print "loudness (openmpt123, ffmpeg ebur128)"
    report("loudness range", sprintf("%.1f", lra["song"]), "LU", "at least 6", lra["song"] >= 6)
    report("breakdown under peak", sprintf("%.1f", drop), "LU", "at least 6", drop >= 6)
    report("peak over first theme", sprintf("%.1f", lift), "LU", "at least 4", lift >= 4)
    report("integrated loudness", sprintf("%.1f", integrated["song"]), "LUFS", "-18 to -14", integrated["song"] >= -18 && integrated["song"] <= -14)
    report("true peak", sprintf("%.1f", true_peak["song"]), "dBTP", "under -1", true_peak["song"] < -1)
    report("lead over pads, themes", sprintf("%.1f", lead_theme), "LU", "at least 3", lead_theme >= 3)
    report("lead over pads, peak", sprintf("%.1f", lead_peak), "LU", "at least 3", lead_peak >= 3)
    print "spectrum (sox)"
    report("energy below 100 Hz", sprintf("%.1f", below_100), "%", "at most 30", below_100 <= 30)
    report("2-4 kHz against 250-500 Hz", sprintf("%.1f", presence_db), "dB", "-9 or more", presence_db >= -9)
    report("above 10 kHz", sprintf("%.1f", top_db), "dB", "at most -24", top_db <= -24)
    print "ending"
    report("peak from " sprintf("%.2f", stop - 0.02) " s on", tail <= -999 ? "silent" : sprintf("%.1f", tail), "dBFS", "under -60", tail < -60)
    report("chord outlasts the rest", sprintf("%.2f>%.2f", chord_end, rest_end), "s", "chord last, before " sprintf("%.2f", stop - 0.02), chord_end > rest_end && chord_end < stop - 0.02)
    if (check && missed) {
      print "song_figures: a figure misses its target" > "/dev/stderr"
      exit 1
    }
  }' "$work/sections" "$work/notes"
