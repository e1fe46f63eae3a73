#!/usr/bin/env bash
# Measures the frame pacing on a virtual X server: the show runs SECONDS (default 10) in a
# window with vsync asked for and with vsync turned off (SDL_RENDER_VSYNC=0), one after the
# other on the same machine. Prints frames per second (presents counted by a small preloaded
# library) and the CPU time of each run, and their ratio. Xvfb presents without waiting for any
# refresh, so both runs are paced by the program itself; where vsync does work, the first is
# paced by the display.
# Usage: tests/measure/pacing.sh [SECONDS [BUILD_DIR]]     (needs Xvfb: scripts/install_deps.sh test)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-10}
build=$(realpath -m "${2:-$root/build}")
demo=$build/bin/tolvik_demo
[[ -x $demo ]] || { echo "pacing.sh: build the program first ($demo)" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "pacing.sh: Xvfb is missing (scripts/install_deps.sh test)" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Counts SDL_RenderPresent calls and writes the count at exit.
cat >"$work/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
static long presents;
void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    ++presents;
    real(renderer);
}
__attribute__((destructor)) static void report(void) {
    /* The shell and timeout run with the library too; only the show presents. */
    if (presents == 0) return;
    const char* out = getenv("PACING_COUNT_FILE");
    FILE* f = out ? fopen(out, "w") : NULL;
    if (f) { fprintf(f, "%ld\n", presents); fclose(f); }
}
C
gcc -shared -fPIC -O2 -o "$work/count.so" "$work/count.c" -ldl

exec 3< <(Xvfb -displayfd 1 -nolisten tcp -screen 0 1024x768x24 2>/dev/null)
xvfb=$!
read -r -u 3 number
display=:$number

# Two timelines without an end cue (each run ends by SIGTERM): busy effects, and a black
# picture, whose frames cost next to nothing, so that only the pacing holds them back.
for kind in busy black; do
  mkdir -p "$work/$kind"
  cp "$build/bin/Aryx.s3m" "$build/bin/Napisy.dat" "$work/$kind/"
done
printf '0 99 0\n0 5 0\n3000 9 3\n6000 3 0\n' >"$work/busy/Efekty.dat"
printf '0 99 0\n0 0 0\n' >"$work/black/Efekty.dat"

# run NAME VSYNC DATA: prints "NAME fps cpu_seconds"
run() {
  local name=$1 vsync=$2 data=$3
  DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy SDL_RENDER_VSYNC=$vsync \
    PACING_COUNT_FILE=$work/$name.count LD_PRELOAD=$work/count.so \
    bash -c 'TIMEFORMAT="%U %S"; { time timeout -s TERM '"$seconds"' "$0" --window --data "$1" >/dev/null 2>&1; } 2>"$2"' \
    "$demo" "$work/$data" "$work/$name.time" || true
  local presents cpu
  presents=$(cat "$work/$name.count" 2>/dev/null || echo 0)
  cpu=$(awk '{printf "%.2f", $1 + $2}' "$work/$name.time")
  awk -v n="$name" -v p="$presents" -v s="$seconds" -v c="$cpu" \
    'BEGIN { printf "%-16s %6.1f fps  %6.2f s CPU (%3.0f %% of one core)\n", n, p / s, c, 100 * c / s }'
  echo "$cpu" >"$work/$name.cpu"
}

echo "Xvfb $display, $seconds s per run, $(nproc) cores"
for data in busy black; do
  run "$data-vsync-on" 1 "$data"
  run "$data-vsync-off" 0 "$data"
  awk -v on="$(cat "$work/$data-vsync-on.cpu")" -v off="$(cat "$work/$data-vsync-off.cpu")" \
    'BEGIN { printf "CPU time, vsync off / vsync on: %.2f\n", (on > 0 ? off / on : 0) }'
done
