#!/usr/bin/env bash
# Installs what is missing (the show's packages and the test, benchmark and fuzzing ones), builds
# everything, and runs every test: the normal suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, a short run of each fuzz target, with TOLVIK_WEB=1 the browser
# build in headless Chromium, and with TOLVIK_WINDOWS=1 the Windows program cross-built with
# MinGW-w64 and checked under Wine against the Linux build. TOLVIK_FUZZ_SECONDS=0
# skips the fuzzing; the build folders can be moved with TOLVIK_BUILD_DIR, TOLVIK_ASAN_DIR,
# TOLVIK_FUZZ_DIR and TOLVIK_WIN_DIR.
set -euo pipefail
cd "$(dirname "$0")"
# A merge left half-done in any tracked file stops everything before the long builds.
if git rev-parse --git-dir >/dev/null 2>&1 &&
   git grep -n -E '^(<<<<<<< |>>>>>>> )[^ ]' -- . ':!*.png' ':!*.s3m' ':!*.webp'; then
  echo "test.sh: unresolved merge markers in the files above" >&2
  exit 1
fi
# Each stage's wall time, printed at the end: the suite has a time budget to keep.
stage_names=() stage_seconds=() stage_began=$SECONDS
stage() {
  stage_names+=("$1") stage_seconds+=($((SECONDS - stage_began))) stage_began=$SECONDS
}
report_stages() {
  local i
  echo "test.sh: stage times (wall):" >&2
  for i in "${!stage_names[@]}"; do
    printf '  %-26s %3d min %02d s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60)) >&2
  done
  printf '  %-26s %3d min %02d s\n' "total" $((SECONDS / 60)) $((SECONDS % 60)) >&2
}
trap report_stages EXIT

windows=${TOLVIK_WINDOWS:-0}
if [[ "$windows" != 0 ]]; then tools/install_deps.sh show test windows; else tools/install_deps.sh show test; fi
stage "packages"
jobs=$(nproc)
build=${TOLVIK_BUILD_DIR:-build}
asan=${TOLVIK_ASAN_DIR:-build-asan}
fuzz_seconds=${TOLVIK_FUZZ_SECONDS:-5}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVIK_BUILD_TESTS=ON -DTOLVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$jobs"
stage "build"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
stage "tests"

cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_SANITIZE=ON -DTOLVIK_BUILD_TESTS=ON -DTOLVIK_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$jobs"
stage "sanitized build"
# The leak check cannot run under a tracer (a debugger, some sandboxes): it would fail every
# program at exit whatever it leaked. Only then is it left out, and loudly.
leaks=1
if ASAN_OPTIONS=detect_leaks=1 "$asan/bin/tolvik_demo" --version 2>&1 >/dev/null |
     grep -q "LeakSanitizer has encountered a fatal error"; then
  echo "test.sh: LeakSanitizer cannot run here (traced?); leak checks are off for this run" >&2
  leaks=0
fi
# Suppressions (tests/lsan.supp) reach the tests through their CTest environment.
ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs"
stage "sanitized tests"

if [[ "$fuzz_seconds" != 0 ]]; then
  ASAN_OPTIONS="detect_leaks=$leaks" tools/fuzz.sh "$fuzz_seconds"
  stage "fuzzing"
fi

# The browser build, played in headless Chromium and compared with the desktop build's
# capture (tools/test_web.sh). Run it with TOLVIK_WEB=1: its libraries' first build from
# source has not yet been timed on a clean machine against the suite's budget.
if [[ "${TOLVIK_WEB:-0}" != 0 ]]; then
  TOLVIK_BUILD_DIR="$build" tools/test_web.sh
  stage "browser"
fi

# The Windows program under Wine (tools/test_windows.sh). Run it with TOLVIK_WINDOWS=1: its
# libraries' first build from Debian's sources (cached in build-win64/deps afterwards) takes
# longer than the suite's budget leaves.
if [[ "$windows" != 0 ]]; then
  TOLVIK_BUILD_DIR="$build" tools/test_windows.sh
  stage "windows"
fi
