#!/bin/sh
# Starts the real game in a real X11 window on a virtual X server, takes
# pictures of the window until the title has settled, presses a real Escape key
# and checks that the program ends with status 0 after its end sequence
# (tests/xvfb_session.sh). The program runs from a folder of its own (the
# built media and puzzles, and a profile so that the title comes first, in
# English); the menu rows of the picture must match the headless golden frame
# of the English menu. Exit 77 (a skipped test) when Xvfb, xdotool or
# ImageMagick is missing.
# Usage: xvfb_title_test.sh <vesk> <build folder with media/> <golden main_menu_en.png>
program=$1
run_dir=$(cd "$2" && pwd)
golden=$3
for tool in import convert compare; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/game_folder.sh"
game_folder "$program" "$run_dir" "$work"
# 100 empty records, English, Default control, scrolling on, cursor speed 3.
head -c 203 /dev/zero > "$work/media/data/profile.cfg"
printf '\003' >> "$work/media/data/profile.cfg"

# The menu rows and the bottom line (below the logo's outline) as the
# headless golden frame shows them; the X server's 16-bit pixels may widen
# to 8 bits a little differently, hence the small tolerance.
convert "$golden" -crop 320x66+0+174 +repage "$work/golden_rows.png"
cat > "$work/rows_match.sh" <<EOF
convert "$work/shot.png" -crop 320x66+0+174 +repage "$work/shot_rows.png" || exit 1
differing=\$(compare -metric AE -fuzz 3% "$work/shot_rows.png" "$work/golden_rows.png" null: 2>&1)
echo "pixels differing from the golden menu rows: \$differing"
[ "\$differing" = "0" ]
EOF

# The logo's blocks fall a step each frame, so on a busy machine it settles
# later than the two seconds it takes on an idle one: take a picture each
# second until the rows match, at most 30 times.
export XVFB_ACTIONS="
  for try in \$(seq 30); do
    sleep 1
    import -window \"\$1\" '$work/shot.png' && sh '$work/rows_match.sh' >/dev/null && break
  done"
sh "$(dirname "$0")/../xvfb_session.sh" "$work/vesk" || exit $?

[ -f "$work/shot.png" ] || { echo "no picture of the window"; exit 1; }
sh "$work/rows_match.sh" || { cp "$work/shot.png" "${TMPDIR:-/tmp}/vesk_xvfb_title.png"; echo "the window does not show the title's menu (picture kept as ${TMPDIR:-/tmp}/vesk_xvfb_title.png)"; exit 1; }
echo "showed the title's menu"
