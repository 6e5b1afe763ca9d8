# The page: built by Vite into the build folder, every output file compressed with zlib and compiled
# into the executable as a generated table (target velmora_page). Nothing is read from disk to show it.
set(page_dir ${CMAKE_SOURCE_DIR}/page)
set(VELMORA_PAGE_DIST ${CMAKE_BINARY_DIR}/page-dist)

# The table is generated on the build machine: a cross-build makes embed_page with the machine's own
# compiler and zlib, not the target's.
if(CMAKE_CROSSCOMPILING)
  find_program(VELMORA_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(embed_page_tool ${CMAKE_BINARY_DIR}/embed_page-host)
  add_custom_command(OUTPUT ${embed_page_tool}
    COMMAND ${VELMORA_HOST_CXX} -std=c++20 -O2 -o ${embed_page_tool} ${CMAKE_SOURCE_DIR}/tools/embed_page/embed_page.cpp -lz
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed_page/embed_page.cpp
    COMMENT "Building embed_page for the build machine"
    VERBATIM)
  set(embed_page_dependency ${embed_page_tool})
else()
  add_executable(embed_page ${CMAKE_SOURCE_DIR}/tools/embed_page/embed_page.cpp)
  target_link_libraries(embed_page PRIVATE ZLIB::ZLIB)
  set(embed_page_tool $<TARGET_FILE:embed_page>)
  set(embed_page_dependency embed_page)
endif()

# The headers of the page table for the layers that serve it; the table itself is linked into the
# executable (velmora_page_table below), so that one program can carry another page.
add_library(velmora_page_table INTERFACE)
velmora_layer_root(page_table page_table_root)
target_include_directories(velmora_page_table INTERFACE ${page_table_root})
target_link_libraries(velmora_page_table INTERFACE velmora_base)

if(EXISTS ${page_dir}/package.json)
  find_program(VELMORA_NPM npm)
  if(NOT VELMORA_NPM)
    message(FATAL_ERROR "The page is built with Node.js and npm, which are not installed: "
      "run scripts/setup (or install Debian's nodejs and npm), then configure again")
  endif()
  # The page's packages, installed as package-lock.json fixes them whenever the lock has changed
  # since the last install (or nothing is installed): the stamp is the lock they were installed
  # from, the same one scripts/setup looks at.
  set(page_modules_stamp ${page_dir}/node_modules/.velmora-lock)
  add_custom_command(OUTPUT ${page_modules_stamp}
    COMMAND ${VELMORA_NPM} ci --no-audit --no-fund
    COMMAND ${CMAKE_COMMAND} -E copy ${page_dir}/package-lock.json ${page_modules_stamp}
    WORKING_DIRECTORY ${page_dir}
    DEPENDS ${page_dir}/package-lock.json ${page_dir}/package.json
    COMMENT "Installing the page's packages (npm ci)"
    VERBATIM)
  # Everything the page build reads; its own tests and installed modules are not part of it.
  file(GLOB page_entries CONFIGURE_DEPENDS RELATIVE ${page_dir} ${page_dir}/*)
  set(page_inputs)
  foreach(entry IN LISTS page_entries)
    if(entry MATCHES "^(node_modules|dist|tests|coverage|\\..*)$")
      continue()
    endif()
    if(IS_DIRECTORY ${page_dir}/${entry})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${page_dir}/${entry}/*)
      list(APPEND page_inputs ${found})
    else()
      list(APPEND page_inputs ${page_dir}/${entry})
    endif()
  endforeach()
  set(page_stamp ${CMAKE_BINARY_DIR}/page-dist.stamp)
  add_custom_command(OUTPUT ${page_stamp}
    COMMAND ${VELMORA_NPM} run --silent build -- --outDir ${VELMORA_PAGE_DIST} --emptyOutDir --logLevel warn
    COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
    WORKING_DIRECTORY ${page_dir}
    DEPENDS ${page_inputs} ${page_modules_stamp}
    COMMENT "Building the page"
    VERBATIM)
else()
  # The page sources are not in the tree yet: a placeholder document keeps the window buildable.
  set(page_stamp ${VELMORA_PAGE_DIST}/index.html)
  file(REMOVE_RECURSE ${VELMORA_PAGE_DIST})
  file(WRITE ${page_stamp} "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>Velmora</title>"
    "</head><body><p>Velmora</p></body></html>\n")
endif()

# A page table library: every file below `dist` compressed and compiled in, served by the shell's
# page scheme and the browser front end. The files after `dist` are those whose change means `dist` changed.
function(velmora_page_table target dist)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/generated/${target}_file_table.cpp)
  add_custom_command(OUTPUT ${table}
    COMMAND ${embed_page_tool} ${table} ${dist}
    DEPENDS ${embed_page_dependency} ${ARGN}
    COMMENT "Embedding ${dist}"
    VERBATIM)
  # The table is long string literals, beyond the length ISO C++ guarantees; g++ and clang take them.
  set_source_files_properties(${table} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
  add_library(${target} STATIC ${table}
    ${CMAKE_SOURCE_DIR}/src/page_table/page_files.cpp
    ${CMAKE_SOURCE_DIR}/src/page_table/page_response.cpp)
  # Built into the executable: the window module and the browser front end read the table from it.
  target_link_libraries(${target} PUBLIC velmora_page_table PRIVATE ZLIB::ZLIB)
endfunction()

velmora_page_table(velmora_page ${VELMORA_PAGE_DIST} ${page_stamp})
