#!/bin/sh
# The real game on an X server started plainly, without -noreset: such a
# server resets whenever its last client leaves, and refuses connections
# while it does. The game starts on it ten times in a row, each time with
# SDL left to its own choice of driver (SDL_VIDEODRIVER unset), until its
# window opens, and ends by Escape with status 0 (where no display takes
# it: xvfb_no_display_test.sh). Exit 77 (a skipped test) when Xvfb or
# xdotool is missing.
# Every wait has its own bound, long enough for a busy machine.
# Usage: xvfb_plain_server_test.sh <vesk> <build folder with media/>
program=$1
run_dir=$(cd "$2" && pwd)
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
server=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

. "$(dirname "$0")/game_folder.sh"
game_folder "$program" "$run_dir" "$work"
profile="$work/media/data/profile.cfg"
x_game_environment

# The server chooses its display itself (tests/xvfb_server.sh), and is
# left to reset when its last client leaves.
. "$(dirname "$0")/../xvfb_server.sh"
start_xvfb "$work" 640x480x16
export DISPLAY=":$display"

log=$work/requests
export VESK_PLATFORM_LOG="$log"

# Waits up to <seconds> for the program to end, running <command> (if any)
# once a second meanwhile; then its status is in $status. Fails while it
# still runs.
end_within() {  # end_within <seconds> [command]
  ticks=0
  while kill -0 "$pid" 2>/dev/null && [ $ticks -lt $(($1 * 10)) ]; do
    [ -n "${2:-}" ] && [ $((ticks % 10)) -eq 0 ] && $2
    sleep 0.1
    ticks=$((ticks + 1))
  done
  kill -0 "$pid" 2>/dev/null && return 1
  wait "$pid"
  status=$?
  pid=""
}
# The program does not grab the keyboard on a PC: the window gets the focus,
# as a click into it would, then the key.
press_escape() {
  window=$(xdotool search --name "^vesk$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && xdotool windowfocus "$window" 2>/dev/null && xdotool key Escape 2>/dev/null
}
# One start: start-up finished within 120 seconds, then Escape until the
# program ends, within 60 more. Nothing else connects to the server until
# start-up has finished (the program's request log says so, not the X
# server), so the server is left to reset whenever the program's own
# connections leave it without a client.
start_once() {
  rm -f "$profile"
  : >"$log"
  "$work/vesk" >"$work/out" 2>"$work/err" &
  pid=$!
  waited=0
  until grep -q "^shell: killall" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      echo "start $1: the program ended before its start-up finished (status $?):"
      cat "$work/err"
      pid=""
      return 1
    fi
    [ $waited -lt 1200 ] || { echo "start $1: start-up did not finish in 120 seconds"; return 1; }
    sleep 0.1
    waited=$((waited + 1))
  done
  end_within 60 press_escape || { echo "start $1: Escape did not end the program in 60 seconds"; return 1; }
  [ "$status" -eq 0 ] || { echo "start $1: status $status"; cat "$work/err"; return 1; }
}

for n in 1 2 3 4 5 6 7 8 9 10; do
  start_once $n || exit 1
done
echo "ten starts on a plain X server"
