#!/bin/sh
# Starts a program built on the runtime in a real X11 window on a virtual X
# server, presses a real Escape key and checks that the program ends with
# status 0 after start-up finished and after its end sequence ("sync", then
# the four menu-program attempts). Exit 77 (a skipped test) when xvfb-run or
# xdotool is missing. When XVFB_ACTIONS holds shell commands, they run first,
# once the window is open, with the window's id as $1 (to click into it, or
# to take pictures of it).
# Usage: xvfb_session.sh <program>
program=$1
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

log=$(mktemp)
trap 'rm -f "$log"' EXIT
export VESK_PLATFORM_LOG="$log"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep caches until exit; leaks are checked by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

xvfb-run -a -s "-screen 0 640x480x16" sh -c '
  "$1" &
  pid=$!
  # The window gets its name once start-up has opened the video mode.
  window=$(xdotool search --sync --name "^vesk$" | head -n 1)
  [ -n "$XVFB_ACTIONS" ] && sh -c "$XVFB_ACTIONS" actions "$window"
  # A key that comes while start-up still runs may be taken by its first
  # frame, which does not look at quit requests: press again until the
  # program ends.
  # The program does not grab the keyboard on a PC: give the window the
  # focus, as a click into it would. A busy machine may take its time.
  tries=0
  while kill -0 $pid 2>/dev/null && [ $tries -lt 30 ]; do
    xdotool windowfocus "$window" 2>/dev/null
    xdotool key Escape
    sleep 1
    tries=$((tries + 1))
  done
  wait $pid
' sh "$program"
status=$?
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
