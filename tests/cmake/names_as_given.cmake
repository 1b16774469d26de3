# linemac_preprocess() takes file names as they are given: on a host where a
# backslash is an ordinary byte of a name, an INPUT and a DEPENDS file with
# one build from those very files, and a change to either reruns the step;
# an OUTPUT with one, which CMake's build rules cannot name, is refused when
# the project is configured.
#   cmake -DLINEMAC=exe -DMODULE=LinemacPreprocess.cmake -DWORK=dir
#         -DGENERATOR=name -P names_as_given.cmake
if(CMAKE_HOST_WIN32)
  return()  # a backslash is a separator there
endif()
file(REMOVE_RECURSE "${WORK}")
set(source "${WORK}/src")
file(MAKE_DIRECTORY "${source}")
file(WRITE "${source}/in\\put.lmac" "#macro m\nfrom the named input \\0\n#endmacro\n#usemacro m 1\n")
file(WRITE "${source}/ex\\tra.txt" "a dependency\n")

function(write_project output)
  file(WRITE "${source}/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(names LANGUAGES NONE)
add_executable(linemac::linemac IMPORTED)
set_target_properties(linemac::linemac PROPERTIES IMPORTED_LOCATION [[${LINEMAC}]])
include([[${MODULE}]])
linemac_preprocess(OUTPUT [[${output}]] INPUT [[in\\put.lmac]] DEPENDS [[ex\\tra.txt]])
add_custom_target(made ALL DEPENDS \"\${CMAKE_CURRENT_BINARY_DIR}/made.out\")
")
endfunction()

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(status ${status} PARENT_SCOPE)
  set(log "${out}" PARENT_SCOPE)
endfunction()

function(expect_made content)
  run(build "${CMAKE_COMMAND}" --build "${WORK}/build")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the build failed:\n${log}")
  endif()
  file(READ "${WORK}/build/made.out" made)
  string(REPLACE "\r" "" made "${made}")
  if(NOT made STREQUAL content)
    message(FATAL_ERROR "made.out holds '${made}', not '${content}'")
  endif()
endfunction()

write_project(made.out)
run(configure "${CMAKE_COMMAND}" -S "${source}" -B "${WORK}/build" -G "${GENERATOR}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure failed:\n${log}")
endif()
expect_made("from the named input 1\n")
# A change to the input or to the DEPENDS file reruns the step.
execute_process(COMMAND sleep 1.1)
file(WRITE "${source}/in\\put.lmac" "#macro m\nchanged \\0\n#endmacro\n#usemacro m 2\n")
expect_made("changed 2\n")
file(WRITE "${WORK}/build/made.out" "stale\n")
execute_process(COMMAND sleep 1.1)
file(TOUCH_NOCREATE "${source}/ex\\tra.txt")
expect_made("changed 2\n")

write_project(ma\\de.out)
run(configure "${CMAKE_COMMAND}" -S "${source}" -B "${WORK}/refused" -G "${GENERATOR}")
if(status EQUAL 0 OR NOT log MATCHES "linemac_preprocess: OUTPUT .* holds a backslash")
  message(FATAL_ERROR "an OUTPUT with a backslash was not refused:\n${log}")
endif()
# CMake would drop a blank that ends a name on the way to linemac, and read
# "$<" as a generator expression: such names are refused too.
foreach(output IN ITEMS "made.out " "made\t" "ma$<de.out")
  write_project("${output}")
  run(configure "${CMAKE_COMMAND}" -S "${source}" -B "${WORK}/refused" -G "${GENERATOR}")
  if(status EQUAL 0 OR NOT log MATCHES "linemac_preprocess: .* ends in a blank or holds")
    message(FATAL_ERROR "the OUTPUT '${output}' was not refused:\n${log}")
  endif()
endforeach()
message(STATUS "names_as_given: INPUT and DEPENDS as given; an OUTPUT CMake cannot carry refused")
