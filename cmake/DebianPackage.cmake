# The Debian package: lintian-clean, with the copyright file and the changelog
# where Debian policy puts them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)

set(changelog "${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz")
add_custom_command(
  OUTPUT "${changelog}"
  COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" > "${changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog"
  COMMENT "Compressing the Debian changelog")
add_custom_target(linemac_changelog ALL DEPENDS "${changelog}")
# Only in the package: a plain cmake --install leaves them out.
install(FILES "${changelog}" packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES packaging/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME linemac
  COMPONENT debian EXCLUDE_FROM_ALL)
# The package holds everything a plain install does, and these.
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};linemac;Unspecified;/" "${CMAKE_BINARY_DIR};linemac;debian;/")

# The package shares Debian's C++ runtime, as its policy asks: cpack refuses
# a build whose programs carry their own (configure it with
# -DLINEMAC_STATIC_RUNTIME=OFF first).
set(CPACK_LINEMAC_LINKS_RUNTIME ${LINEMAC_LINKS_RUNTIME})
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_BINARY_DIR}/LinemacCPackChecks.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" [=[
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_LINEMAC_LINKS_RUNTIME)
  message(FATAL_ERROR "linemac's programs carry their own C++ runtime; a Debian package needs "
    "them built with -DLINEMAC_STATIC_RUNTIME=OFF")
endif()
]=])
