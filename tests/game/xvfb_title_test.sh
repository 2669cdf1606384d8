#!/bin/sh
# Starts the real game in a real X11 window on a virtual X server, takes a
# picture of the window once the title has settled, presses a real Escape key
# and checks that the program ends with status 0 after its end sequence
# (tests/xvfb_session.sh). The program runs from a folder of its own (the
# built media and puzzles, and a profile so that the title comes first, in
# English); the menu rows of the picture must match the headless golden frame
# of the English menu. Exit 77 (a skipped test) when xvfb-run, xdotool or
# ImageMagick is missing.
# Usage: xvfb_title_test.sh <vesk> <build folder with media/> <golden main_menu_en.png>
program=$1
run_dir=$(cd "$2" && pwd)
golden=$3
command -v compare >/dev/null 2>&1 || { echo "compare missing: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/media/data"
cp "$program" "$work/vesk"
for f in "$run_dir"/media/*; do [ -f "$f" ] && ln -s "$f" "$work/media/"; done
cp "$run_dir"/media/data/*.dat "$work/media/data/"
# 100 empty records, English, Default control, scrolling on, cursor speed 3.
head -c 203 /dev/zero > "$work/media/data/profile.cfg"
printf '\003' >> "$work/media/data/profile.cfg"

# The logo settles within two seconds of the title.
sh "$(dirname "$0")/../xvfb_session.sh" "$work/vesk" "$work/shot.png" 4 || exit $?

# The menu rows and the bottom line (below the logo's outline) as the
# headless golden frame shows them; the X server's 16-bit pixels may widen
# to 8 bits a little differently, hence the small tolerance.
[ -f "$work/shot.png" ] || { echo "no picture of the window"; exit 1; }
convert "$work/shot.png" -crop 320x66+0+174 +repage "$work/shot_rows.png"
convert "$golden" -crop 320x66+0+174 +repage "$work/golden_rows.png"
differing=$(compare -metric AE -fuzz 3% "$work/shot_rows.png" "$work/golden_rows.png" null: 2>&1)
echo "pixels differing from the golden menu rows: $differing"
[ "$differing" = "0" ] || { cp "$work/shot.png" "${TMPDIR:-/tmp}/vesk_xvfb_title.png"; echo "the window does not show the title's menu (picture kept as ${TMPDIR:-/tmp}/vesk_xvfb_title.png)"; exit 1; }
echo "showed the title's menu"
