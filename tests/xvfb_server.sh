# Sourced by the tests that need a virtual X server of their own.
# start_xvfb <folder> <width>x<height>x<depth> [Xvfb options...] starts one
# and sets `server` to its process and `display` to its number; its log is
# <folder>/server.log. The server chooses its display itself (-displayfd):
# it takes the first number whose sockets it can bind, which only one
# server can, and tells the number once it accepts connections, so tests
# started at once, and other X servers on the machine, never share a
# display. A server that does not start ends the test.
start_xvfb() {
  rm -f "$1/display"
  mkfifo "$1/display"
  xvfb_folder=$1
  xvfb_screen=$2
  shift 2
  Xvfb -displayfd 3 -screen 0 "$xvfb_screen" -nolisten tcp "$@" 3>"$xvfb_folder/display" 2>>"$xvfb_folder/server.log" &
  server=$!
  # The number, or nothing when the server ended without one.
  read -r display <"$xvfb_folder/display"
  [ -n "$display" ] || { echo "an X server did not start:"; cat "$xvfb_folder/server.log"; exit 1; }
}
