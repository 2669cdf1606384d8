# Every header the README's table of commands names declares what its row
# says, for a program that links the libraries as the README tells:
#   cmake -DREADME=<README.md> -DSOURCE_DIR=<project> -DFLAGS=<flags.cmake>
#         -DWORK_DIR=<folder> -P check_readme_headers.cmake
# FLAGS sets CXX and CXX_FLAGS (a list) to compile with, as the libraries'
# usage requirements give them. The table is the one under the row
# "| commands | header |". Each backquoted name of a row's first cell must be
# declared once its header alone is included; a name that ends in "_" stands
# for a family: every function of that prefix that a header of the project
# declares at the start of a line. One translation unit per row, so no row
# leans on another's header.
cmake_minimum_required(VERSION 3.20)
include(${FLAGS})
list(REMOVE_ITEM CXX_FLAGS "")
file(STRINGS ${README} lines)
file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/runtime/*.h ${SOURCE_DIR}/render/*.h ${SOURCE_DIR}/engine3d/*.h
  ${SOURCE_DIR}/net/*.h ${SOURCE_DIR}/pathfind/*.h ${SOURCE_DIR}/app/*.h)

# The functions of a family, from every header of the project.
function(family_members prefix out)
  set(members "")
  foreach(header IN LISTS headers)
    file(STRINGS ${SOURCE_DIR}/${header} declarations REGEX "^[A-Za-z].*[ *&]${prefix}[A-Za-z0-9_]*\\(")
    foreach(line IN LISTS declarations)
      string(REGEX MATCH "[ *&](${prefix}[A-Za-z0-9_]*)\\(" found "${line}")
      list(APPEND members ${CMAKE_MATCH_1})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES members)
  set(${out} ${members} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(in_table OFF)
set(rows 0)
set(failures "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\| *commands *\\| *header *\\|")
    set(in_table ON)
    continue()
  endif()
  if(NOT in_table OR line MATCHES "^\\|[-| ]*\\|$")
    continue()
  endif()
  if(NOT line MATCHES "^\\|")
    break()
  endif()
  if(NOT line MATCHES "^\\|(.*)\\| *`([^`]+)` *\\|$")
    string(APPEND failures "a row names no one header: ${line}\n")
    continue()
  endif()
  set(cell "${CMAKE_MATCH_1}")
  set(header "${CMAKE_MATCH_2}")
  string(REGEX MATCHALL "`[A-Za-z_][A-Za-z0-9_]*`" quoted "${cell}")
  set(names "")
  foreach(name IN LISTS quoted)
    string(REPLACE "`" "" name "${name}")
    if(name MATCHES "_$")
      family_members(${name} members)
      if(NOT members)
        string(APPEND failures "${header}: no header declares a ${name} function\n")
      endif()
      list(APPEND names ${members})
    else()
      list(APPEND names ${name})
    endif()
  endforeach()
  if(NOT names)
    string(APPEND failures "a row names no command: ${line}\n")
    continue()
  endif()
  # A name may be a function, a variable, a type, an enumerator or a macro.
  set(source "#include \"${header}\"\nnamespace readme_row {\n")
  foreach(name IN LISTS names)
    string(APPEND source "#ifndef ${name}\nusing ::${name};\n#endif\n")
  endforeach()
  string(APPEND source "}\n")
  math(EXPR rows "${rows} + 1")
  set(unit ${WORK_DIR}/row${rows}.cpp)
  file(WRITE ${unit} "${source}")
  execute_process(COMMAND ${CXX} ${CXX_FLAGS} -fsyntax-only ${unit}
                  RESULT_VARIABLE status ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REGEX MATCHALL "[^\n]*error:[^\n]*" said "${errors}")
    list(JOIN said "\n  " said)
    string(APPEND failures "${header} does not give what its row names (${unit}):\n  ${said}\n")
  endif()
endforeach()

if(rows EQUAL 0 AND NOT failures)
  message(FATAL_ERROR "${README} has no table under \"| commands | header |\"")
endif()
if(failures)
  message(FATAL_ERROR "Every header the README's table names must declare the commands of its row:\n${failures}")
endif()
message(STATUS "${rows} rows: every header declares the commands of its row")
