# Configures and builds the outside project in a fresh folder:
#   cmake -DVESK_ROOT=<project> -DBUILD_DIR=<folder> -DCXX=<compiler> -P build_outside_project.cmake
# Without a build type the libraries compile unoptimised, which is quickest.
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/outside_project -B ${BUILD_DIR}
                  -DVESK_ROOT=${VESK_ROOT} -DCMAKE_CXX_COMPILER=${CXX}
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
