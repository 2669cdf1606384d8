#!/bin/sh
# Starts a program built on the runtime in a real X11 window on a virtual X
# server of its own, presses a real Escape key and checks that the program
# ends with status 0 after start-up finished and after its end sequence
# ("sync", then the four menu-program attempts). Exit 77 (a skipped test) when
# Xvfb or xdotool is missing. When XVFB_ACTIONS holds shell commands, they run
# first, once the window is open, with the window's id as $1 (to click into
# it, or to take pictures of it).
#
# The server chooses its display itself (tests/xvfb_server.sh), so tests
# started at once never share one. It is started plainly, as a player would
# start one: such a server resets when its last client leaves,
# and the program keeps one connection to it from before its window opens
# until it ends, so xdotool coming and going never leaves it without one. A
# program that ends before its window opens (one that cannot open its
# display, say) ends the test at once.
# Usage: xvfb_session.sh <program>
program=$1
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

log=$work/requests
: >"$log"
export VESK_PLATFORM_LOG="$log"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep caches until exit; leaks are checked by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

. "$(dirname "$0")/xvfb_server.sh"
start_xvfb "$work" 640x480x16
export DISPLAY=":$display"

"$program" &
pid=$!
# The window gets its name once start-up has opened the video mode.
window=""
while [ -z "$window" ]; do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    pid=""
    echo "the program ended before its window opened (status $status)"
    exit 1
  fi
  window=$(xdotool search --name "^vesk$" 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
[ -n "$XVFB_ACTIONS" ] && sh -c "$XVFB_ACTIONS" actions "$window"
# A key that comes while start-up still runs may be taken by its first
# frame, which does not look at quit requests: press again until the
# program ends.
# The program does not grab the keyboard on a PC: give the window the
# focus, as a click into it would. A busy machine may take its time.
tries=0
while kill -0 "$pid" 2>/dev/null && [ $tries -lt 30 ]; do
  xdotool windowfocus "$window" 2>/dev/null
  xdotool key Escape
  sleep 1
  tries=$((tries + 1))
done
wait "$pid"
status=$?
pid=""
echo "program status: $status"
echo "requests:"
cat "$log"
[ "$status" -eq 0 ] || exit 1
grep -qx "shell: killall -9 gp2xmenu" "$log" || { echo "start-up did not finish"; exit 1; }
expected="shell: sync
exec: gp2xmenu.pge gp2xmenu.gpe
exec: gp2xmenu.pgu gp2xmenu.gpu
exec: gp2xmenu gp2xmenu
exec: gp2xmenu gp2xmenu"
[ "$(tail -n 5 "$log")" = "$expected" ] || { echo "the end sequence did not run"; exit 1; }
echo "ended by Escape through the end sequence"
