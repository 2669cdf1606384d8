#!/bin/sh
# Starts the real game for the first time (no profile) in a real X11 window
# on a virtual X server and clicks with the mouse, at absolute window
# positions, on the German flag of the language screen: the mouse stands in
# for the touch screen, so the language under the pointer is chosen and the
# profile says German. Then Escape ends the program (tests/xvfb_session.sh).
# Exit 77 (a skipped test) when Xvfb or xdotool is missing.
# Usage: xvfb_language_test.sh <vesk> <build folder with media/>
program=$1
run_dir=$(cd "$2" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/game_folder.sh"
game_folder "$program" "$run_dir" "$work"
profile="$work/media/data/profile.cfg"

# The profile's language byte (offset 200): 0 English, 1 German.
language() { od -An -j200 -N1 -tu1 "$profile" 2>/dev/null | tr -d ' '; }

# The flags answer a touch once the screen has been up for a third of a
# second; until the profile says German, touch the German flag (120 x 60 at
# (180, 70)) for a moment and lift.
export XVFB_ACTIONS="
  for try in \$(seq 20); do
    xdotool mousemove --window \"\$1\" 240 100 mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.5
    [ \"\$(od -An -j200 -N1 -tu1 '$profile' 2>/dev/null | tr -d ' ')\" = 1 ] && break
  done"
sh "$(dirname "$0")/../xvfb_session.sh" "$work/vesk" || exit $?

[ "$(language)" = 1 ] || { echo "the click did not choose German (language byte: $(language))"; exit 1; }
echo "the click chose the language under the pointer"
