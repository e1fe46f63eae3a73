#!/usr/bin/env bash
# Soak: the whole default show captured at 60 fps by the sanitizer build, with leak checking,
# peak memory from /usr/bin/time and the resident set sampled every 10 s.
#   tests/measure/soak.sh [OUT [DATA_DIR | cycle]]   (default /tmp/soak and the build's own data; needs build-asan,
#                                            see test.sh; TOLVIK_ASAN_DIR=DIR uses another build)
# "cycle" makes a ten-minute timeline that runs every effect with each of its parameters for 4 s,
# round and round (150 switches), with the build's module and credits.
# Prints the first-minute and last-minute resident sets; OUT.rss holds every sample.
set -euo pipefail
cd "$(dirname "$0")/../.."
asan=${TOLVIK_ASAN_DIR:-build-asan}
out=${1:-/tmp/soak}
rm -rf "$out" "$out".{rss,time,err,data}
mkdir -p "$out"
data=()
if [[ "${2:-}" == cycle ]]; then
  mkdir -p "$out.data"
  cp "$asan/bin/Aryx.s3m" "$asan/bin/Napisy.dat" "$out.data/"
  awk 'BEGIN {
    n = split("1:0 2:0 2:1 2:2 3:0 4:0 5:0 6:0 6:1 6:2 6:3 6:4 6:5 7:0 8:0 9:0 9:1 9:2 9:3 10:0", step, " ")
    print "0 99 0"
    for (t = 0; t < 600000; t += 4000) { split(step[(t / 4000) % n + 1], kp, ":"); print t, kp[1], kp[2] }
    print 600000, 100, 0
  }' >"$out.data/Efekty.dat"
  data=(--data "$out.data")
elif [[ -n "${2:-}" ]]; then
  data=(--data "$2")
fi
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

/usr/bin/time -v -o "$out.time" "$asan/bin/tolvik_demo" --capture "$out" --seed 1 "${data[@]}" 2>"$out.err" &
timer=$!
pid=""
for _ in $(seq 100); do
  pid=$(pgrep -P "$timer" || true)
  [[ -n "$pid" ]] && break
  sleep 0.1
done
start=$(date +%s)
while [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [[ -n "$rss" ]] && echo "$(( $(date +%s) - start )) $rss" >>"$out.rss"
  sleep 10
done
status=0
wait "$timer" || status=$?

frames=$(find "$out" -name '*.png' | wc -l)
echo "exit status: $status, frames: $frames, wall: $(( $(date +%s) - start )) s"
grep -E "Maximum resident set size|Elapsed \(wall" "$out.time" || true
# Highest sample of the first and of the last minute: growth shows as the second above the first.
awk 'NR == FNR { last = $1; next }
     $1 <= 60 && $2 > f        { f = $2 }
     $1 >= last - 60 && $2 > l { l = $2 }
     END { printf "VmRSS peak in the first minute %.0f MB, in the last minute %.0f MB\n", f / 1024, l / 1024 }' \
  "$out.rss" "$out.rss"
if [[ -s "$out.err" ]]; then
  echo "stderr:"; cat "$out.err"
fi
exit $status
