# linemac_preprocess(OUTPUT out INPUT in [DEPENDS file...] [LINE_MARKERS cpp|gas|nasm] [CHECK]
#                    [LAUNCHER variable])
#
# Adds a custom command that runs linemac on INPUT to make OUTPUT. A relative
# INPUT is taken from the current source directory, a relative OUTPUT from the
# current binary directory, whose directories are created as needed. The
# command reruns when the input, the linemac executable or any of the DEPENDS
# change. linemac writes into a temporary file beside OUTPUT, which takes its
# place only when the run succeeds: a failed run leaves no output and no
# temporary file, shows linemac's report in the build log and fails the step,
# and an earlier good output is never replaced by a partial one.
#
# With LINE_MARKERS, OUTPUT holds linemac's output with line markers for the
# C preprocessor, GNU as or nasm, written by linemac::linemac-map through the
# same temporary file, so that the tool that reads OUTPUT names INPUT's lines.
#
# With CHECK, the step first runs linemac::linemac-check --werror on INPUT and
# fails, with its diagnostics in the build log, on any warning or error.
#
# With LAUNCHER, the function sets the variable named to a command that runs
# the command put after it with its messages about OUTPUT rewritten by
# linemac::linemac-map --run to name INPUT's lines and the uses of the
# macros that made them: a COMMAND of a custom command that runs the tool on
# OUTPUT, or a <LANG>_COMPILER_LAUNCHER. The tool must name OUTPUT by its
# full path, as the variable does. It goes with linemac's plain output, so
# not with LINE_MARKERS, and not on Windows, whose linemac-map has no --run.
#
# File names are taken as they are given: linemac gets them unchanged, a
# relative one under its directory. Where a backslash is an ordinary byte of
# a name (every host but Windows), CMake's build rules would read one in a
# dependency as a directory separator, so an INPUT or DEPENDS file whose name
# holds one is tracked through a symbolic link to it in the binary directory;
# an OUTPUT with one cannot be named in a build rule at all and is refused,
# as is any name that ends in a blank or holds "$<".
#
# The function uses the target linemac::linemac (linemac::linemac-map with
# LINE_MARKERS): the installed program after find_package(linemac), or the
# one built here after add_subdirectory().

# Sets `out` to the name under which the build rules track the existing file
# `path`: itself, or where it holds a backslash that is not a separator, a
# symbolic link to it that CMake reads as it is.
function(_linemac_tracked_name path out)
  if(CMAKE_HOST_WIN32 OR NOT path MATCHES "\\\\")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(SHA1 digest "${path}")
  set(link "${CMAKE_CURRENT_BINARY_DIR}/linemac-names/${digest}")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/linemac-names")
  file(CREATE_LINK "${path}" "${link}" SYMBOLIC)
  set(${out} "${link}" PARENT_SCOPE)
endfunction()

function(linemac_preprocess)
  cmake_parse_arguments(PARSE_ARGV 0 arg "CHECK" "OUTPUT;INPUT;LINE_MARKERS;LAUNCHER" "DEPENDS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "linemac_preprocess: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # An empty path would shift linemac's arguments: refuse it here, not at build time.
  foreach(name INPUT OUTPUT)
    if("${arg_${name}}" STREQUAL "")
      message(FATAL_ERROR "linemac_preprocess: ${name} is empty; give the ${name} file's path")
    endif()
  endforeach()
  set(program linemac::linemac)
  set(markers "")
  if(DEFINED arg_LINE_MARKERS)
    if(NOT arg_LINE_MARKERS MATCHES "^(cpp|gas|nasm)$")
      message(FATAL_ERROR "linemac_preprocess: LINE_MARKERS is cpp, gas or nasm, "
                          "not '${arg_LINE_MARKERS}'")
    endif()
    set(program linemac::linemac-map)
    set(markers "${arg_LINE_MARKERS}")
  endif()
  set(checker "")
  set(checker_depends)
  if(arg_CHECK)
    if(NOT TARGET linemac::linemac-check)
      message(FATAL_ERROR "linemac_preprocess: CHECK needs the target linemac::linemac-check")
    endif()
    set(checker "$<TARGET_FILE:linemac::linemac-check>")
    set(checker_depends linemac::linemac-check "$<TARGET_FILE:linemac::linemac-check>")
  endif()
  if(NOT TARGET ${program})
    message(FATAL_ERROR "linemac_preprocess: no target ${program}; "
                        "call find_package(linemac) or add_subdirectory() of linemac first")
  endif()
  # CMake drops the blanks that end a -D value and reads "$<" as the start of
  # a generator expression, so such a name cannot reach linemac as it is.
  foreach(name IN LISTS arg_INPUT arg_OUTPUT arg_DEPENDS)
    if(name MATCHES "[ \t]$" OR name MATCHES "\\$<")
      message(FATAL_ERROR "linemac_preprocess: '${name}' ends in a blank or holds '$<', which "
                          "CMake's build rules cannot pass on as it is; rename the file")
    endif()
  endforeach()
  if(NOT CMAKE_HOST_WIN32 AND arg_OUTPUT MATCHES "\\\\")
    message(FATAL_ERROR "linemac_preprocess: OUTPUT '${arg_OUTPUT}' holds a backslash, which "
                        "CMake's build rules take as a directory separator; name it without one")
  endif()
  cmake_path(ABSOLUTE_PATH arg_INPUT BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
             OUTPUT_VARIABLE input)
  cmake_path(ABSOLUTE_PATH arg_OUTPUT BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
             OUTPUT_VARIABLE output)
  if(DEFINED arg_LAUNCHER)
    if(DEFINED arg_LINE_MARKERS)
      message(FATAL_ERROR "linemac_preprocess: LAUNCHER rewrites the messages about linemac's "
                          "plain output; leave out LINE_MARKERS")
    endif()
    if(CMAKE_HOST_WIN32 OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
      message(FATAL_ERROR "linemac_preprocess: LAUNCHER needs linemac-map --run, which the "
                          "Windows build has not; pipe the tool's messages into "
                          "linemac-map --remap instead")
    endif()
    if(NOT TARGET linemac::linemac-map)
      message(FATAL_ERROR "linemac_preprocess: LAUNCHER needs the target linemac::linemac-map")
    endif()
    set(${arg_LAUNCHER}
        ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:linemac::linemac-map>" --run
        "${input}" "${output}" --
        PARENT_SCOPE)
  endif()
  _linemac_tracked_name("${input}" tracked_input)
  set(depends)
  foreach(file IN LISTS arg_DEPENDS)
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
               OUTPUT_VARIABLE file)
    _linemac_tracked_name("${file}" file)
    list(APPEND depends "${file}")
  endforeach()
  # The script lies beside this file, in the source tree or the installed package.
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/LinemacRun.cmake")
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
            "-DLINEMAC=$<TARGET_FILE:${program}>" "-DMARKERS=${markers}" "-DCHECKER=${checker}"
            "-DLINEMAC_EMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            "-DINPUT=${input}" "-DOUTPUT=${output}"
            -P "${run_script}"
    DEPENDS "${tracked_input}" ${program} "$<TARGET_FILE:${program}>" ${checker_depends} ${depends}
            "${run_script}"
    COMMENT "linemac ${shown}"
    VERBATIM)
endfunction()
