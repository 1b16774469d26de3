# Packages: a Debian package on Linux (`cpack -G DEB`), a zip for Windows
# from the mingw build (`cpack -G ZIP`).
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME linemac)
set(CPACK_PACKAGE_VENDOR "the linemac authors")
set(CPACK_PACKAGE_CONTACT "The linemac authors <linemac@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "line-oriented macro preprocessor for text files")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "linemac reads one text file line by line and writes another. Ordinary lines\n"
  "are copied; #macro NAME ... #endmacro records a body, and #usemacro NAME\n"
  "a,b,... replays it with up to ten arguments put in place of the markers \\0\n"
  "to \\9. Every line an expansion produces is handled again, so bodies may use\n"
  "other macros and define new ones. Every output line ends in CR LF. It has no\n"
  "options; the first failed file operation ends the run with a two-line report.\n"
  "linemac-check tells what linemac would do silently to a file; linemac-map\n"
  "tells where each output line comes from, as a map, as line markers for cpp,\n"
  "GNU as and nasm, or as another tool's messages rewritten.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")

if(WIN32)
  include(cmake/WindowsZip.cmake)
else()
  include(cmake/DebianPackage.cmake)
endif()
include(CPack)
