#!/usr/bin/env bash
# Installs what is missing, builds everything, and runs every test: the normal suite, the same
# suite under AddressSanitizer and UndefinedBehaviorSanitizer, a short run of each fuzz target,
# the browser build in headless Chromium, and the Windows program cross-built with MinGW-w64 and
# checked under Wine against the Linux build, and the release files made twice and the Debian
# package installed and purged. TOLVIK_WEB=0, TOLVIK_WINDOWS=0 or TOLVIK_RELEASE=0 leaves out
# those stages, TOLVIK_FUZZ_SECONDS=0 the fuzzing; the build folders can be moved with
# TOLVIK_BUILD_DIR, TOLVIK_ASAN_DIR, TOLVIK_FUZZ_DIR and TOLVIK_WIN_DIR.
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
  echo "test.sh: $1 done, $((SECONDS / 60)) min $((SECONDS % 60)) s in" >&2
}
report_stages() {
  local i
  echo "test.sh: stage times (wall):" >&2
  for i in "${!stage_names[@]}"; do
    printf '  %-26s %3d min %02d s\n' "${stage_names[$i]}" $((stage_seconds[i] / 60)) $((stage_seconds[i] % 60)) >&2
  done
  printf '  %-26s %3d min %02d s\n' "total" $((SECONDS / 60)) $((SECONDS % 60)) >&2
  # Where the browser's and Windows' libraries came from: the cache is what makes a run fast.
  local origins=""
  [[ "${web:-0}" == 0 ]] || origins+="browser: $(libraries_origin build-web/deps); "
  [[ "${windows:-0}" == 0 ]] || origins+="Windows: $(libraries_origin "${win:-build-win64}/deps")"
  [[ -z "$origins" ]] || printf '  %-26s %s\n' "libraries" "${origins%; }" >&2
}
libraries_origin() { # DEPS_DIR
  case $(cat "$1/origin" 2>/dev/null) in
    cache) echo "from the cache" ;;
    built) echo "built (now cached)" ;;
    present) echo "already in this clone" ;;
    *) echo "not made" ;;
  esac
}
trap report_stages EXIT

web=${TOLVIK_WEB:-1}
windows=${TOLVIK_WINDOWS:-1}
release=${TOLVIK_RELEASE:-1}
sets=(show test)
[[ "$release" == 0 ]] || sets+=(release)
[[ "$web" == 0 ]] || sets+=(web)
[[ "$windows" == 0 ]] || sets+=(windows)
scripts/install_deps.sh "${sets[@]}"
stage "packages"
jobs=$(nproc)
# ccache in front of every native build, its cache beside the libraries' (scripts/cache.sh).
source scripts/cache.sh
cache_compiler_launcher
build=${TOLVIK_BUILD_DIR:-build}
asan=${TOLVIK_ASAN_DIR:-build-asan}
win=${TOLVIK_WIN_DIR:-build-win64}
fuzz_seconds=${TOLVIK_FUZZ_SECONDS:-5}

# The browser's and Windows' libraries, built from Debian's sources or copied from the machine's
# cache of them, are made while the native suite runs, at the lowest priority: they take the
# processor time the suite leaves idle (its tests wait on child programs, its links and fuzzing
# use one core) and slow it little.
deps_pid=
deps_log=$PWD/build-logs/libraries.log
web_mark=$PWD/build-logs/browser-libraries
rm -f "$web_mark" build-web/deps/origin "$win/deps/origin"
if [[ "$web" != 0 || "$windows" != 0 ]]; then
  mkdir -p "$(dirname "$deps_log")"
  # In a session of its own, so that stopping it stops its compilers too. A session is also a
  # scheduling group of its own on Linux, which the niceness of its processes alone would not
  # put behind the suite: the group itself is made the lowest priority. The browser's come
  # first, and say when they are done, so that their stage need not wait for Windows'.
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true
    if [[ "$1" != 0 ]]; then nice -n 19 scripts/web_deps.sh build-web/deps || { echo failed >"$4"; exit 1; }; fi
    echo done >"$4"
    [[ "$2" == 0 ]] || nice -n 19 scripts/build_windows_deps.sh "$3/deps"' \
    deps "$web" "$windows" "$win" "$web_mark" >"$deps_log" 2>&1 &
  deps_pid=$!
fi
stop_deps() { [[ -z "$deps_pid" ]] || kill -- "-$deps_pid" 2>/dev/null || true; }
trap 'stop_deps; report_stages' EXIT
wait_for_deps() {
  [[ -n "$deps_pid" ]] || return 0
  if ! wait "$deps_pid"; then
    deps_pid=
    echo "test.sh: building the browser's or Windows' libraries failed ($deps_log):" >&2
    tail -40 "$deps_log" >&2
    exit 1
  fi
  deps_pid=
  stage "libraries (rest)"
}
wait_for_browser_libraries() {
  [[ -n "$deps_pid" ]] || return 0
  while [[ ! -s "$web_mark" ]]; do
    # Ended without a word (killed): its exit status tells.
    [[ "$(ps -o stat= -p "$deps_pid" 2>/dev/null)" != Z* ]] || { wait_for_deps; return 0; }
    sleep 2
  done
  if grep -q failed "$web_mark"; then wait_for_deps; fi
  stage "browser libraries (rest)"
}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTOLVIK_BUILD_TESTS=ON -DTOLVIK_BUILD_BENCH=ON \
  "${cache_launcher[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
stage "build"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
stage "tests"

cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVIK_SANITIZE=ON -DTOLVIK_BUILD_TESTS=ON -DTOLVIK_BUILD_BENCH=OFF \
  "${cache_launcher[@]}" >/dev/null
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
# The leak suppressions (tests/lsan.supp) are set by the test program itself.
ASAN_OPTIONS="detect_leaks=$leaks:abort_on_error=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$asan" --output-on-failure -j"$jobs"
stage "sanitized tests"

if [[ "$fuzz_seconds" != 0 ]]; then
  ASAN_OPTIONS="detect_leaks=$leaks" tests/fuzz/fuzz.sh "$fuzz_seconds"
  stage "fuzzing"
fi

# The browser build, played in headless Chromium and compared with the desktop build's
# capture (tests/web/test_web.sh).
if [[ "$web" != 0 ]]; then
  wait_for_browser_libraries
  TOLVIK_BUILD_DIR="$build" tests/web/test_web.sh
  stage "browser"
fi

# The Windows program under Wine, compared with the Linux build (tests/windows/test_windows.sh).
if [[ "$windows" != 0 ]]; then
  wait_for_deps
  TOLVIK_BUILD_DIR="$build" TOLVIK_WIN_DIR="$win" tests/windows/test_windows.sh
  stage "windows"
fi

# The release files, from what the stages above built: made twice and compared, the package
# through lintian, installed, run and purged, the site played from a sub-folder, the video
# probed (tests/release/test_release.sh).
if [[ "$release" != 0 ]]; then
  TOLVIK_WIN_DIR="$win" tests/release/test_release.sh "$build"
  stage "release"
fi
