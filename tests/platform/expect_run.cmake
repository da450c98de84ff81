# cmake -DPROGRAM=... -DARGUMENTS="a;b" -DEXIT_CODE=N -DLAST_LINE=text -P expect_run.cmake
# Runs the program and checks its exit code and the last line of its standard output.
execute_process(COMMAND "${PROGRAM}" ${ARGUMENTS}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 600)
if(NOT code STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\n${output}\n${errors}")
endif()
string(REGEX REPLACE "\n$" "" trimmed "${output}")
string(REGEX MATCH "[^\n]*$" last "${trimmed}")
if(NOT last STREQUAL "${LAST_LINE}")
    message(FATAL_ERROR "last line \"${last}\", expected \"${LAST_LINE}\"\n${output}")
endif()
