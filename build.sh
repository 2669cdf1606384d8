#!/bin/sh
# Set-up for a fresh Debian machine.
#   ./build.sh play   install what is missing, build, start the game
#   ./build.sh test   install what is missing, build, run every test
#   ./build.sh bench  install what is missing and the benchmarks' peers, build and run the benchmarks
set -eu
cd "$(dirname "$0")"

# What the game needs to build; the tests need the rest too.
PLAY_PACKAGES="cmake g++ pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev \
liblzo2-dev libvorbis-dev libgtest-dev libbenchmark-dev"
TEST_PACKAGES="$PLAY_PACKAGES clang xvfb xauth xdotool imagemagick valgrind g++-arm-linux-gnueabi qemu-user"
JOBS=$(nproc 2>/dev/null || echo 2)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

install_missing() {  # install_missing <packages>
  missing=""
  for p in $1; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# The 32-bit ARM target's own LZO, unpacked from Debian's package into
# build-arm/target-root (only the cross build links it).
arm_target_root() {
  root=$PWD/build-arm/target-root
  [ -f "$root/usr/include/lzo/lzo1x.h" ] && return 0
  if ! dpkg --print-foreign-architectures | grep -qx armel; then
    $sudo dpkg --add-architecture armel
    $sudo apt-get update -qq
  fi
  mkdir -p build-arm/packages
  (cd build-arm/packages && apt-get download -qq liblzo2-dev:armel 2>/dev/null)
  dpkg -x build-arm/packages/liblzo2-dev_*_armel.deb "$root"
}

configure() {  # configure <dir> [cmake options...]
  dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
}

build() {  # build <dir> [cmake options...]
  configure "$@"
  cmake --build "$1" -j "$JOBS"
}

case "${1:-}" in
  play)
    install_missing "$PLAY_PACKAGES"
    # Only the game and its content: the tests and benchmarks wait for `test`.
    configure build
    cmake --build build -j "$JOBS" --target vesk
    cd build && exec ./vesk
    ;;
  test)
    install_missing "$TEST_PACKAGES"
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
      net_session_test network_thread_test net_load_test socket_commands_test session_commands_test http_get_test
    (cd build-tsan && ctest -j "$JOBS" --output-on-failure -L load -R '^net_' &&
      ctest -j "$JOBS" --output-on-failure \
        -R '^(threads|socket_layer|net_message|net_session|network_thread|socket_commands|session_commands|http_get)_test$')
    # The libraries without SDL and their tests once more, built for 32-bit
    # ARM and run under qemu-user: 32-bit pointers, unsigned char.
    arm_target_root
    export VESK_TARGET_ROOT="$PWD/build-arm/target-root"
    build build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake -DVESK_PORTABLE=ON -DVESK_BENCH=OFF
    (cd build-arm && ctest -j "$JOBS" --output-on-failure)
    ;;
  bench)
    # With the libraries the benchmarks compare against.
    install_missing "$PLAY_PACKAGES libboost-graph-dev libosmesa6-dev libsdl-gfx1.2-dev"
    build build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: $0 play|test|bench" >&2
    exit 2
    ;;
esac
