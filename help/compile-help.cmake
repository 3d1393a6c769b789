# Compiles the HTML Help project PROJECT_FILE with CHMCMD in WORK_DIR and
# copies the result to each path of COPIES.
#
# chmcmd talks on every run and ends with status 0 even when a page or a
# file of the project is missing, so its output is kept: it is shown only
# when something went wrong, and any warning or error in it fails the build,
# as a status other than 0 or a missing result does.
foreach(var CHMCMD PROJECT_FILE WORK_DIR COPIES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "compile-help.cmake needs -D${var}=...")
  endif()
endforeach()

# The name of the result, as the project gives it; chmcmd writes it into
# the current folder.
file(STRINGS ${PROJECT_FILE} compiled REGEX "^Compiled file=")
string(REGEX REPLACE "^Compiled file=" "" compiled "${compiled}")
if(compiled STREQUAL "")
  message(FATAL_ERROR "${PROJECT_FILE} names no compiled file")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
execute_process(
  COMMAND ${CHMCMD} ${PROJECT_FILE}
  WORKING_DIRECTORY ${WORK_DIR}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

string(REGEX MATCHALL "(^|\n)[^\n]*(Warning|Error|Exception)[^\n]*" complaints "${output}")
if(NOT status EQUAL 0 OR complaints OR NOT EXISTS ${WORK_DIR}/${compiled})
  message(NOTICE "${output}")
  message(FATAL_ERROR "chmcmd ${PROJECT_FILE} failed (status ${status}): see its output above")
endif()

foreach(copy ${COPIES})
  get_filename_component(folder ${copy} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${WORK_DIR}/${compiled} ${copy})
endforeach()
