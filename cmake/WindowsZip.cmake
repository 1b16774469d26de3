# The Windows zip: the programs, README.txt and LICENSE.txt, the manuals as
# HTML, the examples with their expected outputs (all text with CR LF line
# ends, so that an output compares equal to its expected file byte for byte),
# the editor files, the CMake package and the library, and SHA256SUMS over all
# of them.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "linemac-${PROJECT_VERSION}-win64")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/WriteChecksums.cmake")

set(zip_text_files)
# Copies SOURCE (from the source tree) to TARGET (in the build tree) with CR LF
# line ends, and puts it into the zip at TARGET's place.
function(add_crlf_copy source target)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/zip/${target}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/${source}" "-DOUTPUT=${output}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
    VERBATIM)
  cmake_path(GET target PARENT_PATH directory)
  install(FILES "${output}" DESTINATION "./${directory}")
  set(zip_text_files ${zip_text_files} "${output}" PARENT_SCOPE)
endfunction()

add_crlf_copy(packaging/windows/README.txt README.txt)
add_crlf_copy(LICENSE LICENSE.txt)
file(GLOB examples RELATIVE "${PROJECT_SOURCE_DIR}" CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/examples/*.lmac" "${PROJECT_SOURCE_DIR}/examples/*.out")
foreach(example IN LISTS examples)
  add_crlf_copy("${example}" "${example}")
endforeach()

# Every program's manual as HTML, beside the programs.
find_program(MANDOC mandoc REQUIRED)
set(manuals)
foreach(program linemac linemac-check linemac-map linemac-lsp)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(manual "${CMAKE_CURRENT_BINARY_DIR}/zip/${program}.html")
  add_custom_command(
    OUTPUT "${manual}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/zip"
    COMMAND "${MANDOC}" -T html "${PROJECT_SOURCE_DIR}/man/${program}.1" > "${manual}"
    DEPENDS "${PROJECT_SOURCE_DIR}/man/${program}.1"
    COMMENT "Rendering the manual of ${program} as HTML")
  list(APPEND manuals "${manual}")
endforeach()
install(FILES ${manuals} DESTINATION .)
add_custom_target(linemac_zip_files ALL DEPENDS ${zip_text_files} ${manuals})

# The editor files: Vim's runtime files, Neovim's client set-up, Emacs's
# mode, GitHub Actions' problem matcher, and the VS Code extension packaged
# by tools/package-vscode.sh.
install(DIRECTORY editors/vim/ DESTINATION editors/vim)
install(FILES editors/nvim/linemac-lsp.lua DESTINATION editors/nvim)
install(FILES editors/emacs/linemac-mode.el DESTINATION editors/emacs)
install(FILES editors/github/linemac-check-matcher.json DESTINATION editors/github)
if(LINEMAC_VSIX)
  install(FILES "${LINEMAC_VSIX}" DESTINATION editors/vscode RENAME linemac-vscode.vsix)
endif()
