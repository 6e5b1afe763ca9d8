# The Windows packages of velmora.exe (the GUI program) and velmora-cli.exe (the console one): a
# zip (`--target package`, CPack) and the per-user NSIS installer (`--target installer`, Debian's
# makensis; packaging/windows/installer.nsi).
install(TARGETS velmora velmora_cli_program RUNTIME DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(VELMORA_MAKENSIS makensis)
if(VELMORA_MAKENSIS)
  # The installer's own helper: the Start-menu shortcut's AppUserModelID.
  add_executable(shortcut_app_id ${CMAKE_SOURCE_DIR}/packaging/windows/shortcut_app_id.cpp)
  target_link_libraries(shortcut_app_id PRIVATE ole32 uuid shell32 propsys)
  target_link_options(shortcut_app_id PRIVATE -municode -mwindows)
  set(installer ${CMAKE_BINARY_DIR}/velmora-${PROJECT_VERSION}-win64-setup.exe)
  add_custom_command(OUTPUT ${installer}
    COMMAND ${VELMORA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:velmora>
      -DCLI_EXE=$<TARGET_FILE:velmora_cli_program> -DAPP_ID_TOOL=$<TARGET_FILE:shortcut_app_id> -DOUTFILE=${installer}
      ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    DEPENDS velmora velmora_cli_program shortcut_app_id ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    COMMENT "Making the Windows installer")
  add_custom_target(installer DEPENDS ${installer})
endif()
