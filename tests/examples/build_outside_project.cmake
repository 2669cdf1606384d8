# A program of one's own, made of the README's own lines, configures, builds
# and gets its media as the README says:
#   cmake -DVESK_ROOT=<project> -DBUILD_DIR=<folder> -DCC=<C compiler>
#         -DCXX=<C++ compiler> [-DLAUNCHER=<compiler launcher> -DBUILD_TYPE=<type>]
#         -P build_outside_project.cmake
# In BUILD_DIR/source it writes a project whose program, my_program, is the
# example's sources (examples/main.cpp, examples/spinning_scene.cpp) and
# readme_code.cpp, and whose CMakeLists.txt is every CMake block of the README
# after the program's add_executable, path/to/vesk standing for VESK_ROOT.
# readme_code.cpp holds every C++ block of the README as the body of a
# function, after the headers its section names; a block of two columns (a
# first line of two comments, such as "// the host   // the other process")
# is two functions, a line going to the right one where a blank ends its
# left part at the second comment's column. The program's media folder holds
# one file, which must lie in the media folder beside the program after a
# build, and again after a build that follows a change to it alone. All of it
# twice over: for a program whose cmake_minimum_required is older than 3.19,
# where a generator expression that names a target's file or folder makes a
# dependency on that target (policy CMP0112 OLD), and for a newer one.
#
# The launcher's words are separated by "|". With the launcher (a compiler
# cache) and the build type of the build that runs the test, the libraries'
# objects are the ones that build compiled: the cache hands them back, and
# only what differs compiles. Without a launcher the libraries compile
# unoptimised, which is quickest.
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/readme_blocks.cmake)
readme_blocks(${VESK_ROOT}/README.md)

set(source ${BUILD_DIR}/source)
set(build ${BUILD_DIR}/build)
file(REMOVE_RECURSE ${BUILD_DIR})
file(MAKE_DIRECTORY ${source}/media)

set(lists "cmake_minimum_required(VERSION 3.20)
project(my_program LANGUAGES C CXX)
cmake_policy(SET CMP0112 \${TARGET_FILE_POLICY})
add_executable(my_program \${VESK_ROOT}/examples/main.cpp \${VESK_ROOT}/examples/spinning_scene.cpp readme_code.cpp)
")
set(code "// The README's C++ blocks.\n#pragma GCC diagnostic ignored \"-Wunused-variable\"\n")
set(cmake_blocks 0)
set(cpp_blocks 0)
foreach(n IN LISTS README_BLOCKS)
  set(text "${README_BLOCK_${n}_TEXT}")
  set(where "README.md line ${README_BLOCK_${n}_LINE}")
  if(README_BLOCK_${n}_KIND STREQUAL "cmake")
    string(REPLACE "path/to/vesk" "\${VESK_ROOT}" text "${text}")
    string(APPEND lists "# ${where}\n${text}")
    math(EXPR cmake_blocks "${cmake_blocks} + 1")
  elseif(README_BLOCK_${n}_KIND STREQUAL "cpp")
    string(APPEND code "\n// ${where}\n")
    foreach(header IN LISTS README_BLOCK_${n}_HEADERS)
      string(APPEND code "#include \"${header}\"\n")
    endforeach()
    # The columns: where the first line's second comment begins, if it has one.
    set(column 0)
    if(text MATCHES "^(//[^\n]*[^ \n] +)//")
      string(LENGTH "${CMAKE_MATCH_1}" column)
    endif()
    set(left "")
    set(right "")
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "\n" ";" block_lines "${text}")
    foreach(line IN LISTS block_lines)
      string(REPLACE "<semicolon>" ";" line "${line}")
      string(LENGTH "${line}" length)
      set(split OFF)
      if(column GREATER 0 AND length GREATER column)
        math(EXPR before "${column} - 1")
        string(SUBSTRING "${line}" ${before} 1 blank)
        if(blank STREQUAL " ")
          set(split ON)
        endif()
      endif()
      if(split)
        string(SUBSTRING "${line}" 0 ${column} part)
        string(APPEND left "  ${part}\n")
        string(SUBSTRING "${line}" ${column} -1 part)
        string(APPEND right "  ${part}\n")
      else()
        string(APPEND left "  ${line}\n")
      endif()
    endforeach()
    string(APPEND code "void readme_line_${README_BLOCK_${n}_LINE}() {\n${left}}\n")
    if(column GREATER 0)
      string(APPEND code "void readme_line_${README_BLOCK_${n}_LINE}_right() {\n${right}}\n")
    endif()
    math(EXPR cpp_blocks "${cpp_blocks} + 1")
  endif()
endforeach()
if(cmake_blocks EQUAL 0 OR cpp_blocks EQUAL 0)
  message(FATAL_ERROR "README.md gives ${cmake_blocks} CMake blocks and ${cpp_blocks} C++ blocks: "
    "a program of one's own needs its CMake lines, and the network calls their example")
endif()
file(WRITE ${source}/CMakeLists.txt "${lists}")
file(WRITE ${source}/readme_code.cpp "${code}")

if(LAUNCHER)
  string(REPLACE "|" ";" LAUNCHER "${LAUNCHER}")
else()
  set(BUILD_TYPE "")
endif()
foreach(policy IN ITEMS OLD NEW)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${build}
                    -DVESK_ROOT=${VESK_ROOT} -DTARGET_FILE_POLICY=${policy}
                    -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
                    "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}"
                    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the README's program (${source}) did not configure with CMP0112 ${policy}")
  endif()
  # Two builds of everything: the second after a change to the media alone.
  foreach(round IN ITEMS first second)
    set(probe "${policy} ${round}")
    file(WRITE ${source}/media/probe.txt "${probe}")
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${build} --parallel 2 RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the README's program (${source}) did not build with CMP0112 ${policy}")
    endif()
    set(copied "")
    if(EXISTS ${build}/media/probe.txt)
      file(READ ${build}/media/probe.txt copied)
    endif()
    if(NOT copied STREQUAL probe)
      message(FATAL_ERROR "after a build with CMP0112 ${policy} the media beside the program (${build}/media) "
        "are not the program's media folder: probe.txt holds \"${copied}\", not \"${probe}\"")
    endif()
  endforeach()
endforeach()
message(STATUS "built ${build}/my_program from the README's lines, with its media beside it")
