# Writes the bash completion: the template with the lists that kestravo-cli
# prints of its own verbs, options and forms, so the completion cannot fall
# behind them.
#   cmake -DPROGRAM=kestravo-cli -DTEMPLATE=kestravo-cli.bash.in -DOUTPUT=kestravo-cli.bash -P completion.cmake
execute_process(COMMAND ${PROGRAM} --completion-lists OUTPUT_VARIABLE lists RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --completion-lists failed: ${status}")
endif()
file(READ ${TEMPLATE} text)
string(REPLACE "@KESTRAVO_COMPLETION_LISTS@\n" "${lists}" text "${text}")
file(WRITE ${OUTPUT} "${text}")
