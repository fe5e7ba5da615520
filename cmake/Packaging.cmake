# Installation (`cmake --install build/linux --prefix /usr`) and the Debian package built from it
# (`cpack --config build/linux/CPackConfig.cmake`): the programs, the documents, an example
# configuration and the systemd units of the print service. Linux only: Windows has its own
# installers (src/win32).
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
# Installing (and packing) takes what is built; it does not build the tests and benchmarks first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS feliks feliks-emu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES README.md docs/SERVER.md docs/HOST.md docs/REFERENCE.md docs/openapi.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/feliks)
# The units name the installed paths, so they are written for the prefix given at install time
# (`--prefix` may differ from the one configured); the configuration folder of the prefix /usr
# is /etc, as Debian has it.
install(CODE "
  set(FELIKS_DIST_DIR \"${PROJECT_SOURCE_DIR}/dist\")
  set(FELIKS_UNIT_WORK_DIR \"${CMAKE_BINARY_DIR}/dist\")
  set(FELIKS_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(FELIKS_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/InstallService.cmake\")")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME feliks)
set(CPACK_PACKAGE_VENDOR "feliks-dev")
set(CPACK_PACKAGE_CONTACT "feliks-dev <dev@feliks.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Feliks-RMK fiscal register driver host, emulator and local print service")
set(CPACK_PACKAGE_DESCRIPTION
    "The command-line host `feliks`, its local HTTP print service `feliks serve` (run by the\n\
systemd unit feliks.service) and the register emulator `feliks-emu`.")
set(CPACK_PACKAGE_FILE_NAME "feliks_${PROJECT_VERSION}_amd64")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs without their debug information.
set(CPACK_STRIP_FILES ON)
# Absolute destinations (/etc) need the staging folder as DESTDIR and the real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Depends on the shared libraries the programs link (libmicrohttpd, SQLite, pugixml, the C++
# runtime), as dpkg-shlibdeps finds them; adduser for the service's user.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/dist/postinst;${PROJECT_SOURCE_DIR}/dist/postrm;${PROJECT_SOURCE_DIR}/dist/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
