# The plain stage's rule (nothing_skipped.cmake) over CTest reports of known
# outcomes: a report that lists a test as skipped fails and names it, with or
# without failures beside it; a report without one passes, whatever its tests
# are called. test_verdicts_test holds the rule to a report CTest wrote itself.
#   cmake -DRULE=<nothing_skipped.cmake> -DWORK_DIR=<folder> -P nothing_skipped_test.cmake
cmake_minimum_required(VERSION 3.20)
set(passed
"Test project /tmp/b
1/3 Test #2: SkippedRowsTest ..................   Passed    0.02 sec
2/3 Test #1: layering_test ....................   Passed    0.10 sec
3/3 Test #3: ini_document_test ................   Passed    0.30 sec

100% tests passed, 0 tests failed out of 3

Total Test time (real) =   0.31 sec
")
set(one_skipped
"Test project /tmp/b
1/2 Test #1: layering_test ....................   Passed    0.10 sec
2/2 Test #2: scene_pictures_test ..............***Skipped   0.05 sec

100% tests passed, 0 tests failed out of 2

Total Test time (real) =   0.15 sec

The following tests did not run:
\t  2 - scene_pictures_test (Skipped)
")
set(skipped_and_failed
"Test project /tmp/b
1/3 Test #3: host_work_test ...................***Failed    4.00 sec
[  SKIPPED ] Heap.Measured (0 ms)
2/3 Test #1: raster_scenes_test ...............***Skipped   0.05 sec
3/3 Test #2: xvfb_escape_test .................***Skipped   0.05 sec

0% tests passed, 1 tests failed out of 3

The following tests did not run:
\t  1 - raster_scenes_test (Skipped)
\t  2 - xvfb_escape_test (Skipped)

The following tests FAILED:
\t  3 - host_work_test (Failed)
")
# case = name|whether the rule passes|the tests it must name...
set(cases
  "passed|PASS|"
  "one_skipped|FAIL|scene_pictures_test"
  "skipped_and_failed|FAIL|raster_scenes_test|xvfb_escape_test")

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 expected)
  list(SUBLIST case 2 -1 named)
  string(REPLACE "\\t" "\t" log "${${name}}")
  file(WRITE ${WORK_DIR}/${name}.log "${log}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLOG=${WORK_DIR}/${name}.log -P ${RULE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(status EQUAL 0)
    set(verdict PASS)
  else()
    set(verdict FAIL)
  endif()
  if(NOT verdict STREQUAL expected)
    string(APPEND wrong "  ${name}: the rule says ${verdict}, not ${expected}:\n${said}\n")
  endif()
  foreach(test IN LISTS named)
    if(NOT said MATCHES "${test}")
      string(APPEND wrong "  ${name}: the rule does not name ${test}:\n${said}\n")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "A report that lists a skipped test must fail the plain stage, and only such a one:\n${wrong}")
endif()
message(STATUS "the rule fails each report that lists a skipped test, and names it")
