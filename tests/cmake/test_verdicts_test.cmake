# CTest's verdict on a test program declared with vesk_add_test follows what
# its cases did: every case skipped is a skip, not a pass; one case passed
# beside skipped ones is a pass; a failure is a failure whatever skipped; a
# program that ends before GoogleTest's summary has failed.
#   cmake -DVESK_ROOT=<project> -DWORK_DIR=<folder> -DCXX=<compiler> -P test_verdicts_test.cmake
set(expected
  "AllSkip=Skipped"
  "SomeSkip=Passed"
  "FailAndSkip=Failed"
  "EndsEarly=Failed")

file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/verdicts -B ${WORK_DIR}
                  -DVESK_ROOT=${VESK_ROOT} -DCMAKE_CXX_COMPILER=${CXX}
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the test programs did not configure:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} --parallel 2
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the test programs did not build:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --timeout 60 WORKING_DIRECTORY ${WORK_DIR}
                OUTPUT_VARIABLE report ERROR_VARIABLE report)

set(wrong "")
foreach(entry IN LISTS expected)
  string(REPLACE "=" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 verdict)
  # "1/4 Test #1: AllSkip .........***Skipped   0.01 sec", "... Passed", "...***Failed"
  if(NOT report MATCHES "Test +#[0-9]+: ${name} [^\n]*[ *](Passed|Skipped|Failed)")
    string(APPEND wrong "  ${name}: no verdict in CTest's report\n")
  elseif(NOT CMAKE_MATCH_1 STREQUAL verdict)
    string(APPEND wrong "  ${name}: ${CMAKE_MATCH_1}, not ${verdict}\n")
  endif()
endforeach()
if(wrong)
  message(FATAL_ERROR "CTest's verdict must follow what the cases did (every case skipped is a skip, "
    "not a pass):\n${wrong}CTest said:\n${report}")
endif()

# The plain stage's rule (nothing_skipped.cmake) reads this very report: it
# fails it for AllSkip, and for no program that ran a case.
file(WRITE ${WORK_DIR}/report.log "${report}")
execute_process(COMMAND ${CMAKE_COMMAND} -DLOG=${WORK_DIR}/report.log -P ${CMAKE_CURRENT_LIST_DIR}/nothing_skipped.cmake
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(status EQUAL 0 OR NOT said MATCHES "AllSkip" OR said MATCHES "SomeSkip|FailAndSkip|EndsEarly")
  message(FATAL_ERROR "The plain stage's rule must fail CTest's report for AllSkip alone; it said:\n${said}\n"
    "CTest said:\n${report}")
endif()
message(STATUS "every verdict follows what the cases did, and the plain stage's rule finds the skip")
