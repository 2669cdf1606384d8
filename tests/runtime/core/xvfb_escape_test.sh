#!/bin/sh
# Starts the runtime in a real X11 window on a virtual X server, presses a
# real Escape key and checks that the program ends with status 0 after its
# end sequence ("sync", then the four menu-program attempts). Exit 77 (a
# skipped test) when xvfb-run or xdotool is missing.
# Usage: xvfb_escape_test.sh <program>
program=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run missing: skipped"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool missing: skipped"; exit 77; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
export VESK_PLATFORM_LOG="$log"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep caches until exit; leaks are checked by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

xvfb-run -a -s "-screen 0 640x480x16" sh -c '
  "$1" &
  pid=$!
  # The window gets its name once start-up has opened the video mode. A key
  # that comes while start-up still runs may be taken by its first frame,
  # which does not look at quit requests: press again until the program ends.
  xdotool search --sync --name "^vesk$" >/dev/null 2>&1
  tries=0
  while kill -0 $pid 2>/dev/null && [ $tries -lt 15 ]; do
    sleep 1
    xdotool key Escape
    tries=$((tries + 1))
  done
  wait $pid
' sh "$program"
status=$?
echo "program status: $status"
echo "requests:"
cat "$log"
[ "$status" -eq 0 ] || exit 1
expected="shell: sync
exec: gp2xmenu.pge gp2xmenu.gpe
exec: gp2xmenu.pgu gp2xmenu.gpu
exec: gp2xmenu gp2xmenu
exec: gp2xmenu gp2xmenu"
[ "$(tail -n 5 "$log")" = "$expected" ] || { echo "the end sequence did not run"; exit 1; }
grep -qx "shell: killall -9 gp2xmenu" "$log" || { echo "start-up did not finish"; exit 1; }
echo "ended by Escape through the end sequence"
