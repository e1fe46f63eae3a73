#!/usr/bin/env bash
# The Windows program under Wine, against the native build of the same sources:
#  - --version, and --check on the bundled and on a broken timeline: same output, same exit codes;
#  - --capture of one frame of every effect and mode with one seed: every PNG identical byte for
#    byte (Wine's fonts folder is empty, so the Windows build draws with the bundled fonts, the
#    very files fontconfig picks on Linux); music.wav compared too;
#  - --capture FILE.mp4 without ffmpeg: the same message and exit code;
#  - under Xvfb the full-screen show starts, draws, ends with Esc and exit code 0, and a missing
#    timeline shows the error box.
# A Windows run that differs is shown and made once more, since Wine under load fails now and
# then; only a second difference fails.
# Builds what is missing first (scripts/build_windows.sh). Wine's own noise is silenced and its
# configuration lives in build-win64/wineprefix.
#   tests/windows/test_windows.sh            TOLVIK_BUILD_DIR, TOLVIK_WIN_DIR as for build_windows.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
native=$(realpath -m "${TOLVIK_BUILD_DIR:-build}")
win=$(realpath -m "${TOLVIK_WIN_DIR:-build-win64}")

scripts/build_windows.sh
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
linux_demo=$native/bin/tolvik_demo
cmake --build "$native" --target tolvik_demo show_data >/dev/null

work=$win/test
rm -rf "$work"
# Unpacked as a user would, into a folder named with Polish letters (wide-character paths).
unpacked=$work/Pokaz-żółć
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$win/tolvik-demo-win64.zip")
exe=$unpacked/tolvik-demo/tolvik-demo.exe
[[ -d $WINEPREFIX ]] || "$wine" wineboot -i >/dev/null 2>&1 || true

failures=0
fail() { echo "test_windows: FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "test_windows: ok: $*"; }
# The Windows program's own name in its messages, as the Linux one's, and LF line ends.
same_words() { tr -d '\r' | sed 's/tolvik-demo\.exe/tolvik_demo/g'; }
# windows_run NAME LINUX_CODE ARGS...: the Windows side of run_both; prints what differs, if anything.
windows_run() {
  local name=$1 lc=$2 wc=0; shift 2
  "$wine" "$exe" "$@" >"$work/$name.win.raw" 2>"$work/$name.win.rawerr" || wc=$?
  same_words <"$work/$name.win.raw" >"$work/$name.win.out"
  same_words <"$work/$name.win.rawerr" >"$work/$name.win.err"
  if [[ $lc != "$wc" ]]; then echo "exit code $wc on Windows, $lc on Linux"
  elif ! cmp -s "$work/$name.linux.out" "$work/$name.win.out"; then echo "standard output differs"
  elif ! cmp -s "$work/$name.linux.err" "$work/$name.win.err"; then echo "error output differs"; fi
}
show_difference() {
  local stream
  for stream in out err; do
    diff -u --label "linux.$stream" --label "windows.$stream" \
      "$work/$1.linux.$stream" "$work/$1.win.$stream" | cat -v | head -20 || true
  done >&2
}
# run_both NAME ARGS...: the same command on both builds; output and exit codes compared. Wine
# under load garbles a run now and then, so a difference is shown and the Windows side run once
# more; only a second difference fails.
run_both() {
  local name=$1 lc=0 why; shift
  "$linux_demo" "$@" >"$work/$name.linux.out" 2>"$work/$name.linux.err" || lc=$?
  why=$(windows_run "$name" "$lc" "$@")
  if [[ -n $why ]]; then
    echo "test_windows: $name: $why on the first try" >&2
    show_difference "$name"
    why=$(windows_run "$name" "$lc" "$@")
  fi
  if [[ -z $why ]]; then pass "$name (exit code $lc)"; return; fi
  fail "$name: $why"
  show_difference "$name"
}

run_both version --version
run_both check-bundled --check --data "$unpacked/tolvik-demo"
mkdir -p "$work/broken"
printf '0 1 0\nten 2 1\n500 99 0\n1000 2\n' >"$work/broken/Efekty.dat"
run_both check-broken --check --data "$work/broken"
# The readers' refusals: a folder or a FIFO without a writer (never waited for) where the
# timeline should be, and no timeline at all.
mkdir -p "$work/folder/Efekty.dat" "$work/fifo" "$work/missing"
mkfifo "$work/fifo/Efekty.dat"
run_both check-folder --check --data "$work/folder"
run_both check-fifo --check --data "$work/fifo"
run_both check-missing --check --data "$work/missing"
# A video needs ffmpeg; where there is none, both say so alike (PATH without it on both sides).
mkdir -p "$work/video"
video_args=(--data "$unpacked/tolvik-demo" --until 40 --seed 1 --capture "$work/video/show.mp4")
lc=0 wc=0
PATH=/nonexistent "$linux_demo" "${video_args[@]}" 2>"$work/video.linux.err" || lc=$?
"$wine" "$exe" "${video_args[@]}" >/dev/null 2>"$work/video.win.raw" || wc=$?
same_words <"$work/video.win.raw" >"$work/video.win.err"
if [[ $lc != "$wc" ]]; then fail "video without ffmpeg: exit code $wc on Windows, $lc on Linux"
elif ! cmp -s "$work/video.linux.err" "$work/video.win.err"; then fail "video without ffmpeg: messages differ"
else pass "video without ffmpeg (exit code $lc)"; fi

# A video through ffmpeg from PATH: stand-ins on both sides record their arguments (on Windows
# as the C runtime split its command line again) and make the output. Both builds must hand over
# the same arguments, the private temporary folder aside, which on Windows is named here with a
# space and Polish letters, as a user's profile folder may be.
fake=$work/fake-ffmpeg
mkdir -p "$fake/linux" "$fake/win" "$WINEPREFIX/drive_c/temp dir ż"
x86_64-w64-mingw32-g++-posix -O1 -municode -static -o "$fake/win/ffmpeg.exe" tests/windows/fake_ffmpeg.cpp
cat >"$fake/linux/ffmpeg" <<'EOF'
#!/bin/sh
{ printf '%s\n' ffmpeg "$@"; echo; } >>"$TOLVIK_FAKE_FFMPEG_LOG"
cat >/dev/null
for last; do :; done
echo made >"${last#file:}"
EOF
chmod +x "$fake/linux/ffmpeg"
for v in TEMP TMP; do "$wine" reg add 'HKCU\Environment' /v $v /d 'C:\temp dir ż' /f >/dev/null 2>&1; done
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
video_args=(--data "$unpacked/tolvik-demo" --until 200 --fps 25 --seed 1)
lc=0 wc=0
PATH="$fake/linux:$PATH" TOLVIK_FAKE_FFMPEG_LOG=$fake/linux.log \
  "$linux_demo" "${video_args[@]}" --capture "$work/video/linux ż.mp4" 2>"$fake/linux.err" || lc=$?
WINEPATH=$(windows_path "$fake/win") TOLVIK_FAKE_FFMPEG_LOG=$(windows_path "$fake/win.log") \
  "$wine" "$exe" "${video_args[@]}" --capture "$work/video/win ż.mp4" 2>"$fake/win.err" || wc=$?
temporary_folder() { tr -d '\r' <"$1" | sed -E 's#^file:.*tolvik-video-[^/\\]*[/\\]#file:TEMP/#'; }
if [[ $lc != 0 || $wc != 0 ]]; then fail "video through ffmpeg: exit code $wc on Windows, $lc on Linux"
elif [[ ! -f "$work/video/win ż.mp4" ]]; then fail "video through ffmpeg: no video made on Windows"
elif ! cmp -s <(temporary_folder "$fake/linux.log") <(temporary_folder "$fake/win.log"); then
  fail "video through ffmpeg: the arguments differ (see $fake)"
else pass "video through ffmpeg: the same arguments on both, through a folder with a space and Polish letters"; fi

# One frame of every effect and mode, each from a one-line timeline (the list of
# scripts/contact_sheet.sh), captured by both builds with the same seed and fonts.
shots=(
  "1 0 1000 0" "2 1 2000 0" "2 2 18000 18000" "3 0 4000 0" "4 0 4000 0" "5 0 3000 0"
  "6 0 3000 0" "6 1 3000 0" "6 2 3000 0" "7 0 3000 0" "8 0 6000 0" "9 0 3000 0"
  "9 1 3000 0" "9 2 3000 0" "9 3 1200 0" "10 0 9000 0"
)
# capture_both NAME DIR CHECK ARGS...: both builds capture into DIR/linux and DIR/win; CHECK DIR
# prints what differs, if anything. As in run_both, a difference is shown and the Windows
# capture made once more; only a second difference fails.
capture_both() {
  local name=$1 dir=$2 check=$3 why; shift 3
  "$linux_demo" "$@" --capture "$dir/linux" 2>"$dir/linux.err" || true
  "$wine" "$exe" "$@" --capture "$dir/win" 2>"$dir/win.err" || true
  why=$("$check" "$dir")
  if [[ -n $why ]]; then
    echo "test_windows: $name: $why on the first try; the Windows build said:" >&2
    sed 's/^/  /' "$dir/win.err" >&2
    rm -rf "$dir/win"
    "$wine" "$exe" "$@" --capture "$dir/win" 2>"$dir/win.err" || true
    why=$("$check" "$dir")
  fi
  [[ -z $why ]] && return 0
  fail "$name: $why"
  sed 's/^/  /' "$dir/win.err" >&2
  return 1
}
shot_differs() {
  if [[ ! -f $1/linux/$frame || ! -f $1/win/$frame ]]; then echo "no frame $frame"
  elif ! cmp -s "$1/linux/$frame" "$1/win/$frame"; then echo "frames differ"; fi
}
same=0
for shot in "${shots[@]}"; do
  read -r kind param at from <<<"$shot"
  dir=$work/capture/$kind-$param
  mkdir -p "$dir/data"
  printf '0 %d %d\n' "$kind" "$param" >"$dir/data/Efekty.dat"
  cp "$native/bin/Napisy.dat" "$dir/data/"
  frame=$(printf '%07d.png' "$at")
  capture_both "effect $kind/$param" "$dir" shot_differs \
    --data "$dir/data" --start "$from" --until "$at" --shots "$at" --fps 25 --seed 1 && same=$((same + 1))
done
[[ $same == "${#shots[@]}" ]] && pass "captures of ${#shots[@]} effects and modes identical byte for byte"

# The bundled show's first ten seconds: frames and the music of both builds.
show_differs() {
  local f
  if [[ ! -f $1/linux/music.wav || ! -f $1/win/music.wav ]]; then echo "no music.wav"; return; fi
  cmp -s "$1/linux/music.wav" "$1/win/music.wav" ||
    { echo "music.wav differs: $(cmp "$1/linux/music.wav" "$1/win/music.wav" | head -1)"; return; }
  for f in 0002000 0006000 0010000; do
    cmp -s "$1/linux/$f.png" "$1/win/$f.png" || { echo "show frame $f differs"; return; }
  done
}
dir=$work/capture/show
mkdir -p "$dir"
capture_both show "$dir" show_differs --data "$unpacked/tolvik-demo" --until 10000 --shots 2000,6000,10000 \
  --fps 25 --seed 1 && pass "music.wav and three frames of the show identical byte for byte"

tests/windows/test_windows_display.sh "$exe" "$work" || failures=$((failures + 1))

if [[ $failures -gt 0 ]]; then
  echo "test_windows: $failures failed (outputs in $work)" >&2
  exit 1
fi
echo "test_windows: all passed"
