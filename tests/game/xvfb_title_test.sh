#!/bin/sh
# Starts the real game in a real X11 window on a virtual X server, takes a
# picture of the window once the title has settled, presses a real Escape key
# and checks that the program ends with status 0 after its end sequence. The
# program runs from a folder of its own (the built media and puzzles, and a
# profile so that the title comes first, in English); the menu rows of the
# picture must match the headless golden frame of the English menu. Exit 77
# (a skipped test) when xvfb-run, xdotool or ImageMagick is missing.
# Usage: xvfb_title_test.sh <vesk> <build folder with media/> <golden main_menu_en.png>
program=$1
run_dir=$(cd "$2" && pwd)
golden=$3
for tool in xvfb-run xdotool import compare; do
  command -v $tool >/dev/null 2>&1 || { echo "$tool missing: skipped"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/media/data"
cp "$program" "$work/vesk"
for f in "$run_dir"/media/*; do [ -f "$f" ] && ln -s "$f" "$work/media/"; done
cp "$run_dir"/media/data/*.dat "$work/media/data/"
# 100 empty records, English, Default control, scrolling on, cursor speed 3.
head -c 203 /dev/zero > "$work/media/data/profile.cfg"
printf '\003' >> "$work/media/data/profile.cfg"

export VESK_PLATFORM_LOG="$work/requests.log"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# The X libraries keep caches until exit; leaks are checked by the other tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

xvfb-run -a -s "-screen 0 640x480x16" sh -c '
  "$1/vesk" &
  pid=$!
  window=$(xdotool search --sync --name "^vesk$" | head -n 1)
  # The logo settles within two seconds of the title.
  sleep 4
  import -window "$window" "$1/shot.png"
  # A key that comes while start-up still runs may be taken by a frame that
  # does not look at quit requests: press again until the program ends.
  tries=0
  while kill -0 $pid 2>/dev/null && [ $tries -lt 15 ]; do
    xdotool key Escape
    sleep 1
    tries=$((tries + 1))
  done
  wait $pid
' sh "$work"
status=$?
echo "program status: $status"
echo "requests:"
cat "$work/requests.log"
[ "$status" -eq 0 ] || exit 1
expected="shell: sync
exec: gp2xmenu.pge gp2xmenu.gpe
exec: gp2xmenu.pgu gp2xmenu.gpu
exec: gp2xmenu gp2xmenu
exec: gp2xmenu gp2xmenu"
[ "$(tail -n 5 "$work/requests.log")" = "$expected" ] || { echo "the end sequence did not run"; exit 1; }

# The menu rows and the bottom line (below the logo's outline) as the
# headless golden frame shows them; the X server's 16-bit pixels may widen
# to 8 bits a little differently, hence the small tolerance.
[ -f "$work/shot.png" ] || { echo "no picture of the window"; exit 1; }
convert "$work/shot.png" -crop 320x66+0+174 +repage "$work/shot_rows.png"
convert "$golden" -crop 320x66+0+174 +repage "$work/golden_rows.png"
differing=$(compare -metric AE -fuzz 3% "$work/shot_rows.png" "$work/golden_rows.png" null: 2>&1)
echo "pixels differing from the golden menu rows: $differing"
[ "$differing" = "0" ] || { cp "$work/shot.png" "${TMPDIR:-/tmp}/vesk_xvfb_title.png"; echo "the window does not show the title's menu (picture kept as ${TMPDIR:-/tmp}/vesk_xvfb_title.png)"; exit 1; }
echo "showed the title and ended by Escape through the end sequence"
