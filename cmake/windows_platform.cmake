# What the Windows platform layer needs from the system, for the full build and the cross-build.
function(velmora_windows_platform target)
  # Wide-character API throughout; Windows 10 is the oldest system served.
  target_compile_definitions(${target} PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_libraries(${target} PUBLIC advapi32 bcrypt shell32 user32 ws2_32)
endfunction()
