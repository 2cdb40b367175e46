# Runs PROGRAM with ARGUMENTS (a ;-list) where no display is reachable, and expects it to end with
# STATUS and to print EXPECTED (a regular expression) on standard output.
#   cmake -DPROGRAM=… -DARGUMENTS=… -DSTATUS=0 -DEXPECTED=… -P ExpectAnswer.cmake
set(ENV{DISPLAY} "")
unset(ENV{WAYLAND_DISPLAY})
execute_process(COMMAND ${PROGRAM} ${ARGUMENTS} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 20)
if(NOT status STREQUAL STATUS)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} ended with ${status}, not ${STATUS}:\n${output}${errors}")
endif()
if(NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} printed:\n${output}\nwhich does not match: ${EXPECTED}")
endif()
