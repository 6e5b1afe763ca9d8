# The platform layer alone, with its own tests: the Windows cross-build (mingw-w64), whose tests run
# under Wine. The rest of the core needs libcurl, libzip and the other libraries built for the
# target, which this build does not have.

include(${CMAKE_CURRENT_LIST_DIR}/host_headers.cmake)
velmora_host_headers(host_headers tl/expected.hpp doctest/doctest.h)

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)

# The bottom layer the platform code stands on; it builds for any system.
velmora_layer(base)
target_include_directories(velmora_base SYSTEM PUBLIC ${host_headers})

if(WIN32)
  set(platform_os windows)
else()
  set(platform_os linux)
endif()
file(GLOB platform_impl CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/${platform_os}/*.cpp)
velmora_layer(platform SOURCES ${platform_impl})
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_platform.cmake)
  velmora_windows_platform(velmora_platform)
  if(VELMORA_BUILD_TESTS)
    add_subdirectory(tests/windows)
  endif()
endif()
