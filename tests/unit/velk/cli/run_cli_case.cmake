# Runs vendelo-cli velk on a fixture and compares its one line of JSON with the expected text.
# plain: FILE argument (and a missing file must fail with status 1); document: --document on stdin.
if(CASE STREQUAL "plain")
  execute_process(COMMAND ${CLI} velk ${DATA}/plain.velk OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  execute_process(COMMAND ${CLI} velk ${DATA}/does-not-exist.velk OUTPUT_VARIABLE missing_out
                  ERROR_VARIABLE missing_err RESULT_VARIABLE missing_rc)
  if(NOT missing_rc EQUAL 1 OR missing_err STREQUAL "")
    message(FATAL_ERROR "a missing file gave status ${missing_rc}, stderr '${missing_err}'")
  endif()
else()
  execute_process(COMMAND ${CLI} velk --document - INPUT_FILE ${DATA}/document.velk
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vendelo-cli velk exited with ${rc}")
endif()
file(READ ${DATA}/${CASE}.expected expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs\n got:      ${out} expected: ${expected}")
endif()
