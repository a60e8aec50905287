# The build's installation of a shipped settings file, run as the build runs
# it: a settings file the user saved beside the program survives the next
# build; an untouched one follows the shipped file. Run as
#   cmake -DSCRIPT=<install_shipped_file.cmake> -DWORK=<empty directory> -P shipped_files_test.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/checkout" "${WORK}/app")
set(shipped "${WORK}/checkout/TAVO4.INI")
set(beside "${WORK}/app/TAVO4.INI")

function(build)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${shipped} -DDEST=${beside} -P ${SCRIPT}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installation failed: ${rc}")
  endif()
endfunction()
function(expect text what)
  file(READ "${beside}" got)
  if(NOT got STREQUAL text)
    message(FATAL_ERROR "${what}: TAVO4.INI holds \"${got}\", not \"${text}\"")
  endif()
endfunction()

file(WRITE "${shipped}" "shipped 1\n")
build()
expect("shipped 1\n" "first build")
file(WRITE "${shipped}" "shipped 2\n")
build()
expect("shipped 2\n" "an untouched copy follows the shipped file")
file(WRITE "${beside}" "saved by the user\n")
build()
expect("saved by the user\n" "a rebuild after a save")
file(WRITE "${shipped}" "shipped 3\n")
build()
expect("saved by the user\n" "a changed shipped file after a save")
file(REMOVE "${beside}")
build()
expect("shipped 3\n" "a removed settings file comes back")
# A build directory from before the record: a file that differs from the
# shipped one is the user's.
file(REMOVE_RECURSE "${WORK}/app/.shipped")
file(WRITE "${beside}" "saved before the record\n")
build()
expect("saved before the record\n" "no record, a saved file")
message(STATUS "shipped settings files: every case holds")
