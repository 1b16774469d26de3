# Runs linemac for linemac_preprocess():
#   cmake -DLINEMAC=exe [-DLINEMAC_EMULATOR=runner] -DINPUT=in -DOUTPUT=out -P LinemacRun.cmake
# linemac writes into a temporary file beside OUTPUT, which is renamed into
# place only when linemac exits with status 0; otherwise it is removed and
# linemac's report ends the step with an error.
foreach(name LINEMAC INPUT OUTPUT)
  if("${${name}}" STREQUAL "")
    message(FATAL_ERROR "LinemacRun.cmake: ${name} is not set")
  endif()
endforeach()
cmake_path(GET OUTPUT PARENT_PATH directory)
file(MAKE_DIRECTORY "${directory}")
set(temporary "${OUTPUT}.linemac-tmp")
execute_process(
  COMMAND ${LINEMAC_EMULATOR} "${LINEMAC}" "${INPUT}" "${temporary}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE report
  ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  file(REMOVE "${temporary}")
  message(FATAL_ERROR "linemac failed on ${INPUT} (status ${status}):\n${report}${errors}")
endif()
file(RENAME "${temporary}" "${OUTPUT}")
