#!/usr/bin/env bash
# The Windows program on a display, under Wine and Xvfb:
#  - the full-screen show starts, draws (a screenshot is not black), and Esc ends it with exit code 0;
#  - without Efekty.dat the error box appears, and the program ends once it is dismissed.
#   tests/windows/test_windows_display.sh PATH/TO/tolvik-demo.exe [KEEP_DIR]
# (WINEPREFIX etc. from the caller); KEEP_DIR receives the screenshot, screen.xwd.
set -euo pipefail
exe=$(realpath "$1")
keep=${2:-}
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
work=$(mktemp -d)
xvfb_pid=
show_pid=
cleanup() {
  [[ -n $show_pid ]] && kill "$show_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  wineserver -k 2>/dev/null || "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number and its server.
display=
for n in $(seq 90 120); do
  [[ -e /tmp/.X$n-lock ]] && continue
  display=:$n
  break
done
[[ -n $display ]] || { echo "test_windows_display: no free X display" >&2; exit 1; }
Xvfb "$display" -screen 0 800x600x24 -br -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.2; done

failures=0
fail() { echo "test_windows_display: FAIL: $*" >&2; failures=$((failures + 1)); }

# waits up to $2 seconds for a window named $1; prints its id
wait_window() {
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# colour bytes of the screen that are not zero (the server's padding or alpha byte left out)
lit_bytes() {
  local file=$work/screen.xwd
  xwd -root -silent >"$file"
  ffmpeg -loglevel error -i "$file" -f rawvideo -pix_fmt rgb24 - | tr -d '\000' | wc -c
}
# waits up to $2 seconds for process $1 (a child of this shell, not of a subshell, so that its
# exit code can be had) to end; sets exit_code
exit_code=
wait_exit() {
  for _ in $(seq $(($2 * 5))); do
    kill -0 "$1" 2>/dev/null || { exit_code=0; wait "$1" || exit_code=$?; return 0; }
    sleep 0.2
  done
  return 1
}

# Each check starts a Wine server of its own: one left from the captures before (no display)
# would keep its desktop without one, and the show's window would never reach this X server.
# A check that fails runs again once: on a loaded machine Wine now and then loses a start, or
# kills a process slow to exit (code 137), which says nothing of the show. Only a second failure
# counts; the output and the windows on the screen are shown for each.
attempt_failure=
attempt_fail() { attempt_failure=$*; return 1; }
fresh_server() {
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
}
# the window names on the screen, for a failure's report
window_names() {
  local id
  for id in $(xdotool search --name . 2>/dev/null); do echo "  window $id: $(xdotool getwindowname "$id" 2>/dev/null)"; done
}
end_show() {
  if [[ -n $show_pid ]]; then
    kill "$show_pid" 2>/dev/null || true
    wait "$show_pid" 2>/dev/null || true
  fi
  show_pid=
}

# The show: full screen, started from its own folder as a double-click would.
show_check() {
  (cd "$(dirname "$exe")" && exec "$wine" "$exe" --seed 1) >"$work/show.log" 2>&1 &
  show_pid=$!
  wait_window "Tolvik|tolvik" 60 >/dev/null || attempt_fail "the show's window did not appear" || return 1
  # The first effects are dark for a moment, and a busy machine starts slowly: up to 60 s.
  local lit=0
  for _ in $(seq 60); do
    sleep 1
    lit=$(lit_bytes)
    [[ $lit -ge 10000 ]] && break
  done
  [[ -n $keep ]] && cp "$work/screen.xwd" "$keep/"
  [[ $lit -ge 10000 ]] || attempt_fail "the screen is black ($lit lit bytes)" || return 1
  echo "test_windows_display: ok: the show draws ($lit lit bytes)"
  xdotool key Escape
  wait_exit "$show_pid" 30 || attempt_fail "the show did not end after Esc" || return 1
  show_pid=
  [[ $exit_code == 0 ]] || attempt_fail "exit code $exit_code after Esc" || return 1
  echo "test_windows_display: ok: Esc ends the show with exit code 0"
}

# Without a timeline: the error box (its caption is the Polish "Błąd").
mkdir -p "$work/empty"
cp "$(dirname "$exe")/Napisy.dat" "$(dirname "$exe")/Aryx.s3m" "$work/empty/"
box_check() {
  "$wine" "$exe" --data "$work/empty" --seed 1 >"$work/show.log" 2>&1 &
  show_pid=$!
  local box
  box=$(wait_window "Błąd" 60) || attempt_fail "no error box for a missing Efekty.dat" || return 1
  echo "test_windows_display: ok: a missing Efekty.dat shows the error box"
  xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
  # The show goes on without a timeline after the box, until Esc.
  sleep 2
  xdotool key Escape
  wait_exit "$show_pid" 30 || attempt_fail "the show did not end after the box and Esc" || return 1
  show_pid=
}

for check in show_check box_check; do
  for try in 1 2; do
    fresh_server
    if "$check"; then break; fi
    echo "test_windows_display: $check, try $try: $attempt_failure" >&2
    { echo "  its output:"; tail -20 "$work/show.log" | sed 's/^/  /'; window_names; } >&2
    end_show
    if [[ $try == 2 ]]; then fail "$attempt_failure"; fi
  done
done
fresh_server
[[ $failures == 0 ]]
