# Runs linemac for linemac_preprocess():
#   cmake -DLINEMAC=exe [-DLINEMAC_EMULATOR=runner] [-DMARKERS=kind] -DINPUT=in -DOUTPUT=out
#         -P LinemacRun.cmake
# With MARKERS (cpp, gas or nasm), LINEMAC is linemac-map, run with --markers.
# With CHECKER (linemac-check), INPUT is checked first; a warning fails the step.
# linemac writes into a temporary file beside OUTPUT, named anew for every
# run, which is renamed into place only when linemac exits with status 0;
# otherwise it is removed and linemac's report ends the step with an error.
# Temporary files that earlier runs for OUTPUT left behind (an interrupted
# build) are removed first: their names never collide with this run's. Only a
# new name or a regular file that may be written takes a temporary file's
# place; anything else (a link, a directory, a device, a pipe, a file that may
# not be written), and one beside which no temporary file can be made or
# renamed, is written in place, as linemac writes it, with its report.
foreach(name LINEMAC INPUT OUTPUT)
  if("${${name}}" STREQUAL "")
    message(FATAL_ERROR "LinemacRun.cmake: ${name} is not set")
  endif()
endforeach()
if(NOT "${CHECKER}" STREQUAL "")
  # The diagnostics go straight to the build's log, one to a line as editors
  # and IDEs parse them, never rewrapped as a CMake message.
  execute_process(
    COMMAND ${LINEMAC_EMULATOR} "${CHECKER}" --werror "${INPUT}"
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "linemac-check found problems in ${INPUT}")
  endif()
endif()
cmake_path(GET OUTPUT PARENT_PATH directory)
cmake_path(GET OUTPUT FILENAME output_name)
file(MAKE_DIRECTORY "${directory}")
set(prefix "${output_name}.linemac-tmp-")
file(GLOB entries LIST_DIRECTORIES false RELATIVE "${directory}" "${directory}/*")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "${prefix}" at)
  if(at EQUAL 0)
    file(REMOVE "${directory}/${entry}")
  endif()
endforeach()
set(in_place FALSE)
if(IS_SYMLINK "${OUTPUT}" OR IS_DIRECTORY "${OUTPUT}")
  set(in_place TRUE)
elseif(EXISTS "${OUTPUT}")
  if(CMAKE_HOST_WIN32)
    # Windows' devices answer to their reserved names in every folder.
    cmake_path(GET OUTPUT STEM device)
    string(TOUPPER "${device}" device)
    if(device MATCHES "^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$")
      set(in_place TRUE)
    endif()
  else()
    execute_process(COMMAND test -f "${OUTPUT}" -a -w "${OUTPUT}" RESULT_VARIABLE regular)
    if(NOT regular STREQUAL "0")
      set(in_place TRUE)
    endif()
  endif()
endif()
string(RANDOM LENGTH 16 suffix)
set(temporary "${directory}/${prefix}${suffix}")
if(NOT in_place)
  # No temporary file beside OUTPUT (a folder that may not be written, a name
  # too long): OUTPUT is written in place.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${temporary}" RESULT_VARIABLE made
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT made STREQUAL "0")
    set(in_place TRUE)
  endif()
endif()
set(mode)
if(NOT "${MARKERS}" STREQUAL "")
  set(mode "--markers=${MARKERS}")
endif()
# Runs linemac into `target`; a failure removes the temporary file and ends
# the step with linemac's report.
function(run_linemac target)
  execute_process(
    COMMAND ${LINEMAC_EMULATOR} "${LINEMAC}" ${mode} "${INPUT}" "${target}"
    RESULT_VARIABLE status
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    if(NOT in_place)
      file(REMOVE "${temporary}")
    endif()
    message(FATAL_ERROR "linemac failed on ${INPUT} (status ${status}):\n${report}${errors}")
  endif()
endfunction()
if(in_place)
  run_linemac("${OUTPUT}")
else()
  run_linemac("${temporary}")
  file(RENAME "${temporary}" "${OUTPUT}" RESULT renamed)
  if(NOT renamed STREQUAL "0")
    # A file that may be written but not replaced (another user's, in a
    # sticky folder) is written in place.
    file(REMOVE "${temporary}")
    set(in_place TRUE)
    run_linemac("${OUTPUT}")
  endif()
endif()
