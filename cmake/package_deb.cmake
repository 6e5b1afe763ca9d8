# The Debian package (`cmake --build build --target package`): the program and its window module
# in /usr/lib/velmora (the module is found beside the executable), /usr/bin/velmora pointing there,
# the desktop entry, the icon and the bash completion. dpkg-shlibdeps declares the libraries the
# binaries need; the programs the Linux platform layer starts are recommended.
include(GNUInstallDirs)
install(TARGETS velmora RUNTIME DESTINATION lib/velmora)
if(TARGET velmora_window)
  install(TARGETS velmora_window LIBRARY DESTINATION lib/velmora)
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../lib/velmora/velmora ${CMAKE_BINARY_DIR}/packaging/velmora SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/velmora DESTINATION bin)
install(FILES data/studio.liros.velmora.desktop DESTINATION share/applications)
install(FILES page/images-src/brand/velmora-icon.svg DESTINATION share/icons/hicolor/scalable/apps
  RENAME studio.liros.velmora.svg)
install(FILES page/images/brand/velmora-icon.png DESTINATION share/icons/hicolor/256x256/apps
  RENAME studio.liros.velmora.png)
if(EXISTS ${CMAKE_SOURCE_DIR}/data/completion/velmora.bash)
  install(FILES data/completion/velmora.bash DESTINATION share/bash-completion/completions RENAME velmora)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Liros工作室")
set(CPACK_PACKAGE_CONTACT "Liros工作室 <support@liros.studio>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Download, install and update Liros Studio's programs")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, zenity, pkexec, wine")
include(CPack)
