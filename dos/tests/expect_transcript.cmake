# One DOSBox run of LUMEN.EXE against the native program on the same machine settings: the
# console transcripts equal, byte for byte, once DOS's bytes are shown as the native console
# shows them (CR LF as LF, 0Eh as its glyph, a fresh line after the text-mode switch), and the
# same exit code.
#
# -DRUNNER=dosbox-run -DEXE=LUMEN.EXE -DWORK_DIR=... -DHOST=raw|xms -DSOUND=gus|sb|none
# -DNATIVE=intro -DENVIRONMENT=NAME=VALUE (the variable DOSBox sets for the card, or empty)
# -DMEMORY_MB=16 -DNATIVE_MEMORY_KB=15360 -DEXIT_CODE=0 -DCHECKER=CHECKER.COM (optional: it runs
# before and after the show, and the host must have given back what it lent)
# Under a loader (-DLOADER=VCPISRV.COM, -DLOADER_OPTIONS=/W), the loader's own lines ("vcpi
# server: ...") are taken out of the transcript, each of -DLOADER_LINES must be among them,
# and "pages lent N, returned M" must have N = M. -DEXPECTED=TEXT stands for the native
# transcript where there is none to compare with (a start-up failure on a host the native
# program does not have).
include("${CMAKE_CURRENT_LIST_DIR}/dosbox_run.cmake")
set(dos "${output}")
string(ASCII 14 note)
string(REPLACE "${note}" "♫" dos "${dos}")
string(REGEX REPLACE "([^\n])and remember" "\\1\nand remember" dos "${dos}")
if(LOADER)
    set(transcript "${dos}")
    include("${CMAKE_CURRENT_LIST_DIR}/loader_lines.cmake")
    set(dos "${transcript}")
endif()
if(DEFINED EXPECTED)
    if(NOT dos STREQUAL "${EXPECTED}")
        file(WRITE "${WORK_DIR}/dos.txt" "${dos}")
        message(FATAL_ERROR "transcript differs from the expected one: ${WORK_DIR}/dos.txt")
    endif()
    return()
endif()

set(environment "")
if(ENVIRONMENT)
    set(environment "${ENVIRONMENT}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${environment} "${NATIVE}" --headless
                        --sound "${SOUND}" --memory "${NATIVE_MEMORY_KB}" --keys 1000:esc
                OUTPUT_VARIABLE native RESULT_VARIABLE native_code)
if(NOT native_code EQUAL EXIT_CODE)
    message(FATAL_ERROR "native exit code ${native_code}, expected ${EXIT_CODE}")
endif()
if(NOT dos STREQUAL native)
    file(WRITE "${WORK_DIR}/dos.txt" "${dos}")
    file(WRITE "${WORK_DIR}/native.txt" "${native}")
    message(FATAL_ERROR "transcripts differ: ${WORK_DIR}/dos.txt and ${WORK_DIR}/native.txt")
endif()
