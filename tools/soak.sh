#!/usr/bin/env bash
# Soak: the whole default show captured at 60 fps by the sanitizer build, with leak checking,
# peak memory from /usr/bin/time and the resident set sampled every 10 s.
#   tools/soak.sh [OUT [DATA_DIR]]   (default /tmp/soak and the build's own data; needs build-asan, see test.sh)
# Prints the first-minute and last-minute resident sets; OUT.rss holds every sample.
set -euo pipefail
cd "$(dirname "$0")/.."
asan=${TOLVIK_ASAN_DIR:-build-asan}
out=${1:-/tmp/soak}
data=()
[[ -n "${2:-}" ]] && data=(--data "$2")
rm -rf "$out" "$out".{rss,time,err}
mkdir -p "$out"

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
