# The README's code blocks (lines indented by four blanks), for the tests that
# run them:
#   include(readme_blocks.cmake)
#   readme_blocks(<README.md>)
# sets README_BLOCKS to the blocks' numbers and, for each number n,
# README_BLOCK_<n>_LINE (its first line in the README), _SECTION (the "## "
# heading above it), _HEADERS (the headers, `folder/name.h`, that its section
# names), _TEXT (its lines, the four blanks taken off) and _KIND:
#   cmake  the first line is a CMake command, `name(`, and no line ends in ";"
#   cpp    a line ends in ";" or "{", or the first begins with "//"
#   shell  the first word is a command a reader types: ./build.sh, cd, cmake,
#          mkdir, a program of a build folder (build.../) or one on the path
#          that build.sh installs (Xvfb)
#   other  what a program prints, or a file's content (a model): the tests of
#          what prints or reads it hold those
cmake_minimum_required(VERSION 3.20)

function(readme_blocks readme)
  # One list element a line: ";" and brackets stand in for themselves on the
  # way, as CMake's lists would split at the one and pair the others.
  file(READ ${readme} content)
  string(REPLACE ";" "<semicolon>" content "${content}")
  string(REPLACE "[" "<open>" content "${content}")
  string(REPLACE "]" "<close>" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(blocks "")
  set(number 0)
  set(section "")
  set(in_block OFF)
  set(line_number 0)
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    if(line MATCHES "^## (.*)")
      set(section "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${section}" section_id)
    endif()
    string(REGEX MATCHALL "`[a-z0-9_]+/[a-z0-9_/]+\\.h`" named "${line}")
    string(REPLACE "`" "" named "${named}")
    list(APPEND headers_${section_id} ${named})
    if(line MATCHES "^    (.*)")
      set(code "${CMAKE_MATCH_1}")
      string(REPLACE "<semicolon>" ";" code "${code}")
      string(REPLACE "<open>" "[" code "${code}")
      string(REPLACE "<close>" "]" code "${code}")
      if(NOT in_block)
        math(EXPR number "${number} + 1")
        list(APPEND blocks ${number})
        set(README_BLOCK_${number}_LINE ${line_number} PARENT_SCOPE)
        set(README_BLOCK_${number}_SECTION "${section}" PARENT_SCOPE)
        set(section_of_${number} ${section_id})
        set(in_block ON)
      endif()
      string(APPEND text_${number} "${code}\n")
      set(README_BLOCK_${number}_TEXT "${text_${number}}" PARENT_SCOPE)
    elseif(NOT line STREQUAL "")
      set(in_block OFF)
    endif()
  endforeach()
  foreach(n IN LISTS blocks)
    set(text "${text_${n}}")
    if(text MATCHES "^//" OR text MATCHES "[;{]\n")
      set(kind cpp)
    elseif(text MATCHES "^[A-Za-z_]+\\(")
      set(kind cmake)
    elseif(text MATCHES "^(\\./build\\.sh|cd|cmake|mkdir|Xvfb|build[^ /]*/)[ \n]")
      set(kind shell)
    else()
      set(kind other)
    endif()
    set(README_BLOCK_${n}_KIND ${kind} PARENT_SCOPE)
    set(headers "${headers_${section_of_${n}}}")
    list(REMOVE_DUPLICATES headers)
    set(README_BLOCK_${n}_HEADERS "${headers}" PARENT_SCOPE)
  endforeach()
  set(README_BLOCKS ${blocks} PARENT_SCOPE)
endfunction()
