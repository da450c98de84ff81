# cmake -DPROGRAM=... -DARGUMENTS="a;b" -DEXIT_CODE=N -DLAST_LINE=text [-DERROR_TEXT=text]
#       [-DOUTPUT_TEXT=text] -P expect_run.cmake
# Runs the program and checks its exit code, the last line of its standard output and, when
# given, a text that its standard error must contain and one that its standard output must.
execute_process(COMMAND "${PROGRAM}" ${ARGUMENTS}
                RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE errors
                TIMEOUT 600)
if(NOT code STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "exit code ${code}, expected ${EXIT_CODE}\n${output}\n${errors}")
endif()
string(REGEX REPLACE "\n$" "" trimmed "${output}")
set(last "")
string(FIND "${trimmed}" "\n" newline REVERSE)
if(newline EQUAL -1)
    set(last "${trimmed}")
else()
    math(EXPR start "${newline} + 1")
    string(SUBSTRING "${trimmed}" ${start} -1 last)
endif()
if(NOT last STREQUAL "${LAST_LINE}")
    message(FATAL_ERROR "last line \"${last}\", expected \"${LAST_LINE}\"\n${output}")
endif()
if(DEFINED ERROR_TEXT)
    string(FIND "${errors}" "${ERROR_TEXT}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "standard error lacks \"${ERROR_TEXT}\":\n${errors}")
    endif()
endif()
if(DEFINED OUTPUT_TEXT)
    string(FIND "${output}" "${OUTPUT_TEXT}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "standard output lacks \"${OUTPUT_TEXT}\":\n${output}")
    endif()
endif()
