# One static library per folder of src/, from the layer table in src/layers.txt (also read by
# scripts/lint). A library publishes only its own folder: its include root holds one link,
# <root>/<folder> -> src/<folder>, so "catalog/catalog.h" is found where the catalog is linked and
# nowhere else, and an include that runs up or sideways fails to compile.

set(velmora_layer_table ${CMAKE_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velmora_layer_table})
file(STRINGS ${velmora_layer_table} layer_rows REGEX "^[a-z_]+:")
set(VELMORA_LAYERS)
foreach(row IN LISTS layer_rows)
  string(REGEX MATCH "^([a-z_]+):[ \t]*(.*)$" matched "${row}")
  set(layer ${CMAKE_MATCH_1})
  string(REGEX REPLACE "[ \t]+" ";" uses "${CMAKE_MATCH_2}")
  # Rows run bottom to top: a folder uses only folders of earlier rows, so the graph has no cycle.
  foreach(used IN LISTS uses)
    if(NOT used IN_LIST VELMORA_LAYERS)
      message(FATAL_ERROR "src/layers.txt: ${layer} uses ${used}, which is not a row above it")
    endif()
  endforeach()
  list(APPEND VELMORA_LAYERS ${layer})
  set(VELMORA_LAYER_USES_${layer} ${uses})
endforeach()

# The include root that publishes src/<layer> alone.
function(velmora_layer_root layer out)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer})
  if(NOT IS_SYMLINK ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Every layer `layer` reaches through the table, itself included.
function(velmora_layer_reach layer out)
  set(reach ${layer})
  foreach(used IN LISTS VELMORA_LAYER_USES_${layer})
    velmora_layer_reach(${used} below)
    list(APPEND reach ${below})
  endforeach()
  list(REMOVE_DUPLICATES reach)
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# velmora_layer(<layer> [SOURCES extra.cpp…] [EXCLUDE name.cpp…] [UNLINKED])
# The library velmora_<layer> of src/<layer>/*.cpp, linked to the layers its row names. UNLINKED
# gives it the headers of every layer it reaches but links none: its calls into them are bound
# where it is loaded.
function(velmora_layer layer)
  cmake_parse_arguments(arg "UNLINKED" "" "SOURCES;EXCLUDE" ${ARGN})
  if(NOT layer IN_LIST VELMORA_LAYERS)
    message(FATAL_ERROR "velmora_layer: ${layer} is not a row of src/layers.txt")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${layer}/*.cpp)
  foreach(name IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${layer}/${name})
  endforeach()
  add_library(velmora_${layer} STATIC ${sources} ${arg_SOURCES})
  velmora_layer_root(${layer} root)
  target_include_directories(velmora_${layer} PUBLIC ${root})
  if(arg_UNLINKED)
    velmora_layer_reach(${layer} reach)
    list(REMOVE_ITEM reach ${layer})
    foreach(used IN LISTS reach)
      velmora_layer_root(${used} used_root)
      target_include_directories(velmora_${layer} PUBLIC ${used_root})
      get_target_property(extra velmora_${used} VELMORA_EXTRA_INCLUDES)
      if(extra)
        target_include_directories(velmora_${layer} PUBLIC ${extra})
      endif()
    endforeach()
  else()
    foreach(used IN LISTS VELMORA_LAYER_USES_${layer})
      target_link_libraries(velmora_${layer} PUBLIC velmora_${used})
    endforeach()
  endif()
endfunction()

# Links `target` (not a layer of its own, like the executable) to the layers of the row `row`.
function(velmora_link_layers target row)
  foreach(used IN LISTS VELMORA_LAYER_USES_${row})
    target_link_libraries(${target} PRIVATE velmora_${used})
  endforeach()
endfunction()

# A generated header of a layer, published under its folder: "<layer>/<name>" from <template>.
function(velmora_layer_generated layer template name)
  set(root ${CMAKE_BINARY_DIR}/layers/${layer}.generated)
  configure_file(${template} ${root}/${layer}/${name} @ONLY)
  target_include_directories(velmora_${layer} PUBLIC ${root})
  set_property(TARGET velmora_${layer} APPEND PROPERTY VELMORA_EXTRA_INCLUDES ${root})
endfunction()
