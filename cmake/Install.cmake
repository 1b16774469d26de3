# What `cmake --install` puts under the prefix: the program, its manual, the
# examples, and the CMake package with linemac::linemac and linemac_preprocess().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  set(program_dir .)  # the zip's top level, beside the README
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS linemac EXPORT linemacTargets RUNTIME DESTINATION ${program_dir})
if(TARGET linemac-check)
  install(TARGETS linemac-check RUNTIME DESTINATION ${program_dir})
endif()

if(NOT WIN32)
  # The manual page, compressed as distributions install it, without a time stamp.
  set(man_page "${CMAKE_CURRENT_BINARY_DIR}/linemac.1.gz")
  add_custom_command(
    OUTPUT "${man_page}"
    COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/man/linemac.1" > "${man_page}"
    DEPENDS "${PROJECT_SOURCE_DIR}/man/linemac.1"
    COMMENT "Compressing the manual page")
  add_custom_target(linemac_man ALL DEPENDS "${man_page}")
  install(FILES "${man_page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/linemac)
install(EXPORT linemacTargets NAMESPACE linemac:: DESTINATION ${package_dir})
configure_package_config_file(cmake/linemacConfig.cmake.in
  "${CMAKE_CURRENT_BINARY_DIR}/linemacConfig.cmake" INSTALL_DESTINATION ${package_dir})
write_basic_package_version_file("${CMAKE_CURRENT_BINARY_DIR}/linemacConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES
  "${CMAKE_CURRENT_BINARY_DIR}/linemacConfig.cmake"
  "${CMAKE_CURRENT_BINARY_DIR}/linemacConfigVersion.cmake"
  cmake/LinemacPreprocess.cmake
  cmake/LinemacRun.cmake
  DESTINATION ${package_dir})
