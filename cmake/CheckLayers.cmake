# Checks that the source folders depend one way: a file includes project
# headers only from its own layer or a layer below it. Run as a test:
#   cmake -DSOURCE_DIR=<project> -P cmake/CheckLayers.cmake
#
# Layers, bottom to top, as the libraries link: each folder's library links
# only those below it. Folders in one string form one layer (the pipeline and
# its rasterizer install each other's routines). The 3D engine's portable
# library lies below the media layer and its media library above it, so a
# media header in the portable part fails here, not only in the ARM build.
set(VESK_LAYERS
  "runtime/platform"
  "runtime/core"
  "runtime/files"
  "render/pipeline render/raster"
  "engine3d/core"
  "runtime/media"
  "engine3d/media"
  "net"
  "pathfind"
  "app"
  "examples"
  "game"
  "tools")

set(rank 0)
set(folders "")
foreach(layer IN LISTS VESK_LAYERS)
  separate_arguments(layer)
  foreach(folder IN LISTS layer)
    list(APPEND folders ${folder})
    string(REPLACE "/" "_" key "${folder}")
    set(RANK_${key} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The layer of a project path such as "runtime/core/string_type.h", or -1.
function(layer_of path out)
  set(result -1)
  foreach(folder IN LISTS folders)
    if(path MATCHES "^${folder}/")
      string(REPLACE "/" "_" key "${folder}")
      set(result ${RANK_${key}})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(violations "")
set(patterns "")
foreach(folder IN ITEMS runtime render engine3d net pathfind app examples game tools)
  list(APPEND patterns ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${patterns})
foreach(source IN LISTS sources)
  layer_of(${source} own)
  if(own EQUAL -1)
    string(APPEND violations "${source}: lies in no layer\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    layer_of(${header} theirs)
    if(theirs GREATER own)
      string(APPEND violations "${source}: includes ${header} from a layer above\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Folders must depend one way:\n${violations}")
endif()
message(STATUS "every folder includes only its own layer and the layers below")
