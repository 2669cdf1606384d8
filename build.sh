#!/bin/sh
# Set-up for a fresh Debian machine.
#   ./build.sh play   install what is missing, build, start the game
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh bench  install what is missing and the benchmarks' peers, build and run the benchmarks
set -eu
cd "$(dirname "$0")"

PACKAGES="cmake g++ clang pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev \
liblzo2-dev libvorbis-dev libgtest-dev libbenchmark-dev xvfb xauth xdotool imagemagick valgrind"
JOBS=$(nproc 2>/dev/null || echo 2)

install_missing() {
  missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

build() {  # build <dir> [cmake options...]
  dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

case "${1:-}" in
  play)
    install_missing
    build build
    if [ -x build/vesk ]; then
      cd build && exec ./vesk
    else
      echo "built; the game itself is not there yet"
    fi
    ;;
  test)
    install_missing
    build build
    (cd build && ctest -j "$JOBS" --output-on-failure)
    # The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_BENCH=OFF
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -j "$JOBS" --output-on-failure -LE load)
    # Every fuzz target for a short, fixed number of runs over its seeds.
    build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON -DVESK_BENCH=OFF -DVESK_TESTS=ON
    (cd build-fuzz && ctest -j "$JOBS" --output-on-failure -L fuzz)
    # The network thread's tests once more under ThreadSanitizer: its load test and unit tests.
    cmake -S . -B build-tsan -DVESK_TSAN=ON -DVESK_BENCH=OFF >/dev/null
    cmake --build build-tsan -j "$JOBS" --target threads_test socket_layer_test net_message_test \
      net_session_test network_thread_test net_load_test
    (cd build-tsan && ctest -j "$JOBS" --output-on-failure -L load -R '^net_' &&
      ctest -j "$JOBS" --output-on-failure -R '^(threads|socket_layer|net_message|net_session|network_thread)_test$')
    ;;
  bench)
    # The libraries the benchmarks compare against.
    PACKAGES="$PACKAGES libboost-graph-dev"
    install_missing
    build build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: $0 play|test|bench" >&2
    exit 2
    ;;
esac
