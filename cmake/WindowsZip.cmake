# The Windows zip: linemac.exe, README.txt and LICENSE.txt with CR LF line
# ends, the manual as HTML, the examples, and SHA256SUMS over all of them.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "linemac-${PROJECT_VERSION}-win64")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/WriteChecksums.cmake")

set(zip_files)
foreach(pair "README.md;README.txt" "LICENSE;LICENSE.txt")
  list(GET pair 0 source)
  list(GET pair 1 target)
  add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${target}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/${source}"
            "-DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/${target}" -P "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/${source}" "${PROJECT_SOURCE_DIR}/cmake/ToCrlf.cmake"
    VERBATIM)
  list(APPEND zip_files "${CMAKE_CURRENT_BINARY_DIR}/${target}")
endforeach()

find_program(MANDOC mandoc REQUIRED)
add_custom_command(
  OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/linemac.html"
  COMMAND "${MANDOC}" -T html "${PROJECT_SOURCE_DIR}/man/linemac.1" > "${CMAKE_CURRENT_BINARY_DIR}/linemac.html"
  DEPENDS "${PROJECT_SOURCE_DIR}/man/linemac.1"
  COMMENT "Rendering the manual as HTML")
list(APPEND zip_files "${CMAKE_CURRENT_BINARY_DIR}/linemac.html")
add_custom_target(linemac_zip_files ALL DEPENDS ${zip_files})

install(FILES ${zip_files} DESTINATION .)
install(DIRECTORY examples DESTINATION .)
