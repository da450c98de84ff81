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
function(expect_contains stream text wanted)
    string(FIND "${text}" "${wanted}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "${stream} lacks \"${wanted}\":\n${text}")
    endif()
endfunction()
if(DEFINED ERROR_TEXT)
    expect_contains("standard error" "${errors}" "${ERROR_TEXT}")
endif()
if(DEFINED OUTPUT_TEXT)
    expect_contains("standard output" "${output}" "${OUTPUT_TEXT}")
endif()
