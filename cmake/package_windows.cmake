# The Windows packages of velmora.exe: a zip (`--target package`, CPack) and the per-user NSIS
# installer (`--target installer`, Debian's makensis; packaging/windows/installer.nsi).
install(TARGETS velmora RUNTIME DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_FILE_NAME velmora-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)

find_program(VELMORA_MAKENSIS makensis)
if(VELMORA_MAKENSIS)
  set(installer ${CMAKE_BINARY_DIR}/velmora-${PROJECT_VERSION}-win64-setup.exe)
  add_custom_command(OUTPUT ${installer}
    COMMAND ${VELMORA_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DEXE=$<TARGET_FILE:velmora> -DOUTFILE=${installer}
      ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    DEPENDS velmora ${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi
    COMMENT "Making the Windows installer")
  add_custom_target(installer DEPENDS ${installer})
endif()
