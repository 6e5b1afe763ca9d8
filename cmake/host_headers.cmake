# Header-only libraries of a cross-build come from the build machine; only their own folders are
# put on the include path, never the machine's whole /usr/include.
#   velmora_host_headers(<variable> <header>...)  sets <variable> to the folder that holds them
function(velmora_host_headers variable)
  set(folder_of_links ${CMAKE_BINARY_DIR}/host-headers)
  file(MAKE_DIRECTORY ${folder_of_links})
  foreach(header ${ARGN})
    get_filename_component(folder ${header} DIRECTORY)
    find_path(found_${folder} ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    if(NOT EXISTS ${folder_of_links}/${folder})
      file(CREATE_LINK ${found_${folder}}/${folder} ${folder_of_links}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${variable} ${folder_of_links} PARENT_SCOPE)
endfunction()
