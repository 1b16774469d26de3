# What `cmake --install` puts under the prefix: the program, its manual, the
# examples, and the CMake package with linemac::linemac and linemac_preprocess().
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(LINEMAC_VSIX "" CACHE FILEPATH
  "The VS Code extension packaged by tools/package-vscode.sh, to install with the editor files")

if(WIN32)
  set(program_dir .)  # the zip's top level, beside the README
else()
  set(program_dir ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS linemac EXPORT linemacTargets RUNTIME DESTINATION ${program_dir})
foreach(companion linemac-check linemac-map linemac-lsp)
  if(TARGET ${companion})
    install(TARGETS ${companion} EXPORT linemacTargets RUNTIME DESTINATION ${program_dir})
  endif()
endforeach()

if(NOT WIN32)
  # The manual pages, compressed as distributions install them, without a time stamp.
  set(man_pages)
  foreach(page linemac.1 linemac-check.1 linemac-map.1 linemac-lsp.1)
    set(compressed "${CMAKE_CURRENT_BINARY_DIR}/${page}.gz")
    add_custom_command(
      OUTPUT "${compressed}"
      COMMAND gzip -9 -n -c "${PROJECT_SOURCE_DIR}/man/${page}" > "${compressed}"
      DEPENDS "${PROJECT_SOURCE_DIR}/man/${page}"
      COMMENT "Compressing the manual page ${page}")
    list(APPEND man_pages "${compressed}")
  endforeach()
  add_custom_target(linemac_man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The examples, each expected output with the CR LF line ends that linemac
  # writes, so that a run's output compares equal to it byte for byte.
  file(GLOB example_inputs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/examples/*.lmac")
  file(GLOB example_outputs RELATIVE "${PROJECT_SOURCE_DIR}/examples" CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/examples/*.out")
  set(crlf_outputs)
  foreach(example IN LISTS example_outputs)
    set(crlf "${CMAKE_CURRENT_BINARY_DIR}/examples/${example}")
    add_custom_command(
      OUTPUT "${crlf}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/examples/${example}"
              "-DOUTPUT=${crlf}" -P "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
      DEPENDS "${PROJECT_SOURCE_DIR}/examples/${example}" "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
      VERBATIM)
    list(APPEND crlf_outputs "${crlf}")
  endforeach()
  add_custom_target(linemac_examples ALL DEPENDS ${crlf_outputs})
  install(FILES ${example_inputs} ${crlf_outputs} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # Editor support: Vim finds these in its system-wide runtime folder, and
  # Neovim the same file type, colours and compiler in its site folder, with
  # the set-up that starts linemac-lsp as a plugin; Emacs's mode goes on its
  # load-path. The VS Code extension goes in as the package that
  # tools/package-vscode.sh makes, when named.
  install(DIRECTORY editors/vim/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/vim/vimfiles)
  set(nvim_site ${CMAKE_INSTALL_DATAROOTDIR}/nvim/site)
  install(DIRECTORY editors/vim/ftdetect editors/vim/syntax editors/vim/compiler
    DESTINATION ${nvim_site})
  install(FILES editors/nvim/linemac-lsp.lua DESTINATION ${nvim_site}/plugin)
  install(FILES editors/emacs/linemac-mode.el DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/emacs/site-lisp)
  # The problem matcher that GitHub Actions reads linemac-check's output with.
  install(FILES editors/github/linemac-check-matcher.json DESTINATION ${CMAKE_INSTALL_DATADIR}/linemac/github)
  if(LINEMAC_VSIX)
    install(FILES "${LINEMAC_VSIX}" DESTINATION ${CMAKE_INSTALL_DATADIR}/linemac
      RENAME linemac-vscode.vsix)
  endif()
endif()

# The library, its header and its pkg-config file: for developers, so in a
# plain install but not in the Debian package of the programs.
install(TARGETS linemac_library EXPORT linemacCoreTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/linemac/linemac.h include/linemac/linemac_c.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/linemac COMPONENT development)
# What a C compiler's link of the static C++ library needs beyond it: the
# C++ runtime and, on Windows, the system's random source.
get_target_property(cxx_runtime linemac_library LINEMAC_CXX_RUNTIME)
if(WIN32)
  list(PREPEND cxx_runtime bcrypt)
endif()
list(TRANSFORM cxx_runtime PREPEND -l)
list(JOIN cxx_runtime " " pc_runtime_libs)
# Relocatable: the prefix is found from where the file lies.
file(RELATIVE_PATH pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/linemac.pc.in "${CMAKE_CURRENT_BINARY_DIR}/linemac.pc" @ONLY)
install(FILES "${CMAKE_CURRENT_BINARY_DIR}/linemac.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/linemac)
install(EXPORT linemacTargets NAMESPACE linemac:: DESTINATION ${package_dir})
install(EXPORT linemacCoreTargets NAMESPACE linemac:: DESTINATION ${package_dir}
  COMPONENT development)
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
