#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each for SECONDS (default 60)
# on a working corpus grown from tests/fuzz/corpus/<target> and tests/fuzz/regressions/<target>.
# A crash stops the run; its input is left in build-fuzz/crashes/<target>/ to be copied into
# tests/fuzz/regressions/<target>/ once fixed.
#   tests/fuzz/fuzz.sh [SECONDS] [TARGET...]      e.g. tests/fuzz/fuzz.sh 600, tests/fuzz/fuzz.sh 30 module_fuzz
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(timeline_fuzz credits_fuzz module_fuzz)
build=${TOLVIK_FUZZ_DIR:-build-fuzz}

source scripts/cache.sh
cache_compiler_launcher
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_FUZZ=ON \
  -DTOLVIK_BUILD_TESTS=OFF -DTOLVIK_BUILD_BENCH=OFF "${cache_launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# Fontconfig keeps its caches for the whole process: not a leak of ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy

status=0
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$work" "$crashes"
  seeds=("tests/fuzz/corpus/$target")
  [[ -d "tests/fuzz/regressions/$target" ]] && seeds+=("tests/fuzz/regressions/$target")
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" "$work" "${seeds[@]}" -max_total_time="$seconds" -max_len=65536 \
        -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$crashes/" \
        2>"$build/$target.log"; then
    tail -n 60 "$build/$target.log"
    echo "$target FAILED: input kept in $crashes/" >&2
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$build/$target.log" || true
  fi
done
exit $status
