# Run by `cmake --install` (see Packaging.cmake): writes the systemd units for the prefix of this
# installation and installs them with the example configuration.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(FELIKS_CONF_DIR /etc/feliks)
else()
  set(FELIKS_CONF_DIR ${CMAKE_INSTALL_PREFIX}/etc/feliks)
endif()
set(FELIKS_BIN_DIR ${CMAKE_INSTALL_PREFIX}/${FELIKS_INSTALL_BINDIR})
set(FELIKS_DOC_DIR ${CMAKE_INSTALL_PREFIX}/${FELIKS_INSTALL_DATADIR}/doc/feliks)
foreach(unit feliks feliks-journal-init)
  configure_file(${FELIKS_DIST_DIR}/${unit}.service.in ${FELIKS_UNIT_WORK_DIR}/${unit}.service
                 @ONLY)
endforeach()
file(INSTALL ${FELIKS_UNIT_WORK_DIR}/feliks.service ${FELIKS_UNIT_WORK_DIR}/feliks-journal-init.service
     DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
file(INSTALL ${FELIKS_DIST_DIR}/service.json.example DESTINATION ${FELIKS_CONF_DIR})
