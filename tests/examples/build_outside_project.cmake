# Configures and builds the outside project in a fresh folder:
#   cmake -DVESK_ROOT=<project> -DBUILD_DIR=<folder> -DCC=<C compiler>
#         -DCXX=<C++ compiler> [-DLAUNCHER=<compiler launcher> -DBUILD_TYPE=<type>]
#         -P build_outside_project.cmake
# The launcher's words are separated by "|".
# With the launcher (a compiler cache) and the build type of the build that
# runs the test, the libraries' objects are the ones that build compiled:
# the cache hands them back, and only what differs compiles. Without a
# launcher the libraries compile unoptimised, which is quickest.
file(REMOVE_RECURSE ${BUILD_DIR})
if(LAUNCHER)
  string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
else()
  set(BUILD_TYPE "")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/outside_project -B ${BUILD_DIR}
                  -DVESK_ROOT=${VESK_ROOT} -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
                  "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}"
                  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the outside project did not configure")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target own_program --parallel 2
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the outside project did not build")
endif()
message(STATUS "built ${BUILD_DIR}/own_program")
