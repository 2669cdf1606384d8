#!/bin/sh
# The real game on an X server that answers late, as a live server does on a
# busy machine or over a slow link: a proxy of the test's own
# (slow_x_server.py) holds back the answer to every connection for 5
# seconds, and one CPU-bound worker a core runs beside the game meanwhile.
# The game starts on it under each form of display name the X library
# takes, until its start-up finishes, and ends by Escape with status 0; on
# standard error it says at most that it waits for the server. (Displays
# that cannot be used are still refused at once: xvfb_no_display_test.sh.)
# Exit 77 (a skipped test) when Xvfb, xdotool or python3 is missing. Every
# wait has its own bound, long enough for a busy machine.
# Usage: xvfb_slow_server_test.sh <vesk> <build folder with media/>
program=$1
run_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool python3; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
server=""
proxy=""
workers=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  for w in $workers; do kill "$w" 2>/dev/null; done
  [ -n "$proxy" ] && kill "$proxy" 2>/dev/null && wait "$proxy" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

. "$(dirname "$0")/game_folder.sh"
game_folder "$program" "$run_dir" "$work"
profile="$work/media/data/profile.cfg"
x_game_environment

# The real server chooses its display itself (tests/xvfb_server.sh).
. "$here/../xvfb_server.sh"
start_xvfb "$work" 640x480x16
real=$display
# The slow one takes a free display far above the numbers servers that
# choose the first free one take.
python3 "$here/slow_x_server.py" "$real" 5 $((600 + $$ % 300)) "$work/slow" 2>"$work/proxy.log" &
proxy=$!
ticks=0
while [ ! -e "$work/slow" ] && [ $ticks -lt 600 ]; do sleep 0.1; ticks=$((ticks + 1)); done
[ -e "$work/slow" ] || { echo "the slow server did not start:"; cat "$work/proxy.log"; exit 1; }
read -r slow ipv6 <"$work/slow"

cores=$(nproc 2>/dev/null || echo 4)
for n in $(seq "$cores"); do
  sh -c 'while :; do :; done' &
  workers="$workers $!"
done

log=$work/requests
export VESK_PLATFORM_LOG="$log"

# The window is found and pressed on the real server, which needs no wait.
press_escape() {
  window=$(DISPLAY=":$real" xdotool search --name "^vesk$" 2>/dev/null | head -n 1)
  [ -n "$window" ] && DISPLAY=":$real" xdotool windowfocus "$window" 2>/dev/null &&
    DISPLAY=":$real" xdotool key Escape 2>/dev/null
}
# One start at DISPLAY=<name>: start-up finished within 300 seconds, then
# Escape once a second until the program ends, within 120 more.
failed=0
start_at() {
  rm -f "$profile"
  : >"$log"
  (export DISPLAY="$1" && exec "$work/vesk" >"$work/out" 2>"$work/err") &
  pid=$!
  waited=0
  problem=""
  until grep -q "^shell: killall" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      problem="ended before its start-up finished (status $?)"
      pid=""
      break
    fi
    [ $waited -lt 3000 ] || { problem="start-up did not finish in 300 seconds"; break; }
    sleep 0.1
    waited=$((waited + 1))
  done
  if [ -z "$problem" ]; then
    ticks=0
    while kill -0 "$pid" 2>/dev/null && [ $ticks -lt 120 ]; do
      press_escape
      sleep 1
      ticks=$((ticks + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
      problem="Escape did not end the program in 120 seconds"
    else
      wait "$pid"
      status=$?
      pid=""
      [ "$status" -eq 0 ] || problem="status $status"
    fi
  fi
  # Standard error may say, once, that the game waits for the server.
  grep -vqxF "waiting for the display $1: the X server there has not answered yet; the game waits up to 60 seconds for it" \
    "$work/err" && problem="$problem; said other than that it waits"
  [ "$(wc -l <"$work/err")" -le 1 ] || problem="$problem; said more than one line"
  echo "DISPLAY=$1: ${problem:-started and ended by Escape}; said: $(cat "$work/err")"
  [ -z "$problem" ] || failed=1
}

for name in ":$slow" ":$slow.0" "unix:$slow" "unix/:$slow" "localhost:$slow" "tcp/localhost:$slow"; do
  start_at "$name"
done
if [ "$ipv6" = 1 ]; then start_at "[::1]:$slow"; else echo "no IPv6 here: [::1]:$slow is not tried"; fi
[ $failed -eq 0 ] || exit 1
echo "the game waited for a slow X server under every form of its name"
