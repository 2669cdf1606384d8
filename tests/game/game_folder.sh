# Sourced by the game's X-server tests. game_folder <vesk> <build folder
# with media/> <folder> makes <folder> a place the game runs from: the
# program, the built media linked, the shipped puzzles copied; the profile
# is the test's own.
game_folder() {
  mkdir -p "$3/media/data"
  cp "$1" "$3/vesk"
  for f in "$2"/media/*; do [ -f "$f" ] && ln -s "$f" "$3/media/"; done
  cp "$2"/media/data/*.dat "$3/media/data/"
}

# The environment of a game run on a real X server: SDL left to its own
# choice of video driver, no sound device, and no leak report (the X
# libraries keep caches until exit; leaks are checked by the other tests).
x_game_environment() {
  unset SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
}
