# vesk_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l] [TIMEOUT s])
# One GoogleTest program per idea, run by CTest as one test. Headless: SDL's
# dummy drivers, so no window or sound card is needed. A portable build has
# only some libraries: a test of the others is left out there. A cross build
# compiles GoogleTest from Debian's sources for its target and runs every
# test through the emulator the toolchain names.
#
# The label `threads` marks a test whose code runs on more than one thread;
# every test under tests/net has it. The target `vesk_tests` builds every
# test program of the build; in a ThreadSanitizer build only these, the
# others having nothing for it to find (build.sh runs them with -L threads).
#
# Time limits: a test's limit stands far above what it needs, so that it
# holds on a machine whose cores all run other work. A plain build's test
# needs at most about 7 s of CPU time, and most well under 1 s (the network
# load test, on several threads, 16 s); each has 300 s, or its TIMEOUT where
# that is more. The sanitizers and the emulator of a cross build run the same
# work several times slower, and the limit grows with them
# (VESK_TIMEOUT_SCALE). A test that waits for something bounds each wait
# itself, well under its limit, and names what did not come.
if(VESK_TSAN OR CMAKE_CROSSCOMPILING)
  set(VESK_TIMEOUT_SCALE 5)
elseif(VESK_SANITIZE)
  set(VESK_TIMEOUT_SCALE 3)
else()
  set(VESK_TIMEOUT_SCALE 1)
endif()
if(CMAKE_CROSSCOMPILING)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
# Every test program's main: one whose cases all skipped answers 77, which
# CTest reports as skipped rather than passed (tests/test_main.cpp).
add_library(vesk_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/test_main.cpp)
target_link_libraries(vesk_test_main PUBLIC GTest::gtest)
if(NOT TARGET vesk_tests)
  add_custom_target(vesk_tests)
endif()
function(vesk_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/tests/net(/|$)")
    list(APPEND T_LABELS threads)
  endif()
  if(VESK_PORTABLE)
    foreach(lib IN LISTS T_LIBS)
      if(NOT TARGET ${lib})
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${T_SOURCES})
  if(NOT VESK_TSAN OR "threads" IN_LIST T_LABELS)
    add_dependencies(vesk_tests ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} vesk_test_main)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(NOT T_TIMEOUT OR T_TIMEOUT LESS 300)
    set(T_TIMEOUT 300)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VESK_TIMEOUT_SCALE}")
  # A run passes only when GoogleTest reached its summary: the runtime's end
  # sequence exits with status 0, so a fatal error in the middle of a test
  # program would otherwise count as a pass. With a pass pattern the status
  # is not looked at, so failures and sanitizer reports are matched instead.
  # Status 77 comes only from the main, after a summary in which every case
  # skipped: CTest reports the test as skipped.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;${T_ENV}"
    PASS_REGULAR_EXPRESSION "\\[  PASSED  \\]"
    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]|runtime error|(ERROR|WARNING): [A-Za-z]*Sanitizer")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
