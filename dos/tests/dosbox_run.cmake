# Included by the DOSBox checks: one run of EXE through RUNNER (dosbox-run) into WORK_DIR on HOST
# with SOUND (none unless given) and MEMORY_MB (16 unless given), with CHECKER before and after
# (optional: the host must then have given back what it lent), under LOADER with LOADER_OPTIONS
# (optional). The exit code must be EXIT_CODE; `output` is then the console output, CR LF as LF.
if(NOT DEFINED SOUND)
    set(SOUND none)
endif()
if(NOT DEFINED MEMORY_MB)
    set(MEMORY_MB 16)
endif()
set(ENV{DOSBOX_WRAPPER_OPTIONS} "${LOADER_OPTIONS}")
execute_process(COMMAND "${RUNNER}" "${EXE}" "${WORK_DIR}" "${HOST}" "${SOUND}" "${MEMORY_MB}"
                        "${CHECKER}" "${LOADER}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "dosbox-run failed (${result})")
endif()
if(CHECKER)
    include("${CMAKE_CURRENT_LIST_DIR}/given_back.cmake")
endif()
file(READ "${WORK_DIR}/c/CODE.TXT" code)
string(STRIP "${code}" code)
if(NOT code STREQUAL "${EXIT_CODE}")
    message(FATAL_ERROR "exit code ${code} in DOSBox, expected ${EXIT_CODE} (${WORK_DIR}/c/OUT.TXT)")
endif()
file(READ "${WORK_DIR}/c/OUT.TXT" output)
string(REPLACE "\r\n" "\n" output "${output}")
