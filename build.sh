#!/bin/sh
# Set-up for a fresh Debian machine.
#   ./build.sh play   install what is missing, build, start the game
#   ./build.sh test   install what is missing and the tests' peers, build, run every test
#   ./build.sh bench  install what is missing and the benchmarks' peers, build and run the benchmarks
#   ./build.sh flaky  the plain stage's tests on a busy machine: beside CPU-bound workers, beside a second copy
set -eu
cd "$(dirname "$0")"

# What the game needs to build; the tests need the rest too, among them the
# peers whose pictures the tests compare with ours (OSMesa, SDL_gfx) and the
# compiler cache that lets the outside-program test reuse the plain build.
PLAY_PACKAGES="cmake g++ pkg-config libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev \
liblzo2-dev libvorbis-dev libgtest-dev libbenchmark-dev"
PEER_PACKAGES="libosmesa6-dev libsdl-gfx1.2-dev"
TEST_PACKAGES="$PLAY_PACKAGES $PEER_PACKAGES clang xvfb xauth xdotool imagemagick valgrind \
g++-arm-linux-gnueabi qemu-user ccache"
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
  cmake -S . -B "$dir" $LAUNCHER "$@" >/dev/null
}

# The tests' builds compile through ccache, keyed without the folder a
# compiler runs in, so that the outside program's build of the libraries
# (outside_project_test, which takes the same launcher) finds every object
# that the plain build compiled.
LAUNCHER=""
use_compiler_cache() {
  command -v ccache >/dev/null 2>&1 || return 0
  cache="env;-u;CCACHE_BASEDIR;CCACHE_NOHASHDIR=1;ccache"
  LAUNCHER="-DCMAKE_C_COMPILER_LAUNCHER=$cache -DCMAKE_CXX_COMPILER_LAUNCHER=$cache"
}

# run_tests <dir> [ctest options...]: CTest in <dir>; its report is kept in
# <dir>/Testing/stage.log.
run_tests() {
  dir=$1; shift
  mkdir -p "$dir/Testing"
  { status=0
    (cd "$dir" && ctest -j "$JOBS" --output-on-failure "$@") || status=$?
    echo $status >"$dir/Testing/status"; } | tee "$dir/Testing/stage.log"
  [ "$(cat "$dir/Testing/status")" -eq 0 ]
}

# nothing_skipped <dir>: the plain stage's rule, that a test of the last run
# in <dir> that checked nothing fails the stage (tests/cmake/nothing_skipped.cmake
# says why; nothing_skipped_test holds it to reports of known outcomes).
nothing_skipped() {
  cmake -DLOG="$1/Testing/stage.log" -P tests/cmake/nothing_skipped.cmake
}

build() {  # build <dir> [cmake options...]
  configure "$@"
  cmake --build "$1" -j "$JOBS"
}

# busy_rounds: the plain build's tests three rounds beside stress-ng's
# CPU-bound workers, three a core, then once beside the same suite running at
# once in build2. Each round's report is kept in build/Testing/flaky-<round>.log
# (the second copy's in build2/Testing/stage.log); fails if any round failed.
busy_rounds() {
  failed=""
  for round in 1 2 3; do
    stress-ng --cpu $((3 * JOBS)) --timeout 3h --quiet & stress=$!
    trap 'kill "$stress"' INT TERM EXIT
    run_tests build || failed="$failed busy-$round"
    trap - INT TERM EXIT
    kill "$stress"; wait "$stress" 2>/dev/null || true
    cp build/Testing/stage.log "build/Testing/flaky-busy-$round.log"
  done
  run_tests build >/dev/null & first=$!
  run_tests build2 || failed="$failed beside-build2(build2)"
  wait "$first" || failed="$failed beside-build2(build)"
  cp build/Testing/stage.log build/Testing/flaky-beside-build2.log
  [ -z "$failed" ] && return 0
  echo "rounds that failed:$failed; their reports are in build/Testing/flaky-*.log and build2/Testing/stage.log" >&2
  return 1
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
    use_compiler_cache
    build build
    run_tests build
    nothing_skipped build
    # Every test once more under AddressSanitizer and UndefinedBehaviorSanitizer.
    build build-asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_BENCH=OFF
    (export ASAN_OPTIONS=detect_leaks=1; run_tests build-asan)
    # Every fuzz target for a short, fixed number of runs over its seeds.
    build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON -DVESK_BENCH=OFF -DVESK_TESTS=ON
    run_tests build-fuzz -L fuzz
    # Every test whose code runs on more than one thread (label `threads`)
    # once more under ThreadSanitizer; that build compiles only these.
    configure build-tsan -DVESK_TSAN=ON -DVESK_BENCH=OFF
    cmake --build build-tsan -j "$JOBS" --target vesk_tests
    run_tests build-tsan -L threads
    # The libraries without SDL and their tests once more, built for 32-bit
    # ARM and run under qemu-user: 32-bit pointers, unsigned char.
    arm_target_root
    export VESK_TARGET_ROOT="$PWD/build-arm/target-root"
    build build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabi.cmake -DVESK_PORTABLE=ON -DVESK_BENCH=OFF
    run_tests build-arm
    ;;
  flaky)
    install_missing "$TEST_PACKAGES stress-ng"
    use_compiler_cache
    build build
    build build2
    busy_rounds
    ;;
  bench)
    # With the libraries the benchmarks compare against.
    install_missing "$PLAY_PACKAGES $PEER_PACKAGES libboost-graph-dev"
    build build
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    ;;
  *)
    echo "usage: $0 play|test|bench|flaky" >&2
    exit 2
    ;;
esac
