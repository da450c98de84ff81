# The test build LUMENDIV.EXE divides by zero in its 32-bit entry: the interface reports vector 0
# at the faulting CS:EIP (0008 and the address of divideByZero in its image), exits with FFh,
# and the host has given back its memory first.
#
# -DRUNNER=dosbox-run -DEXE=LUMENDIV.EXE -DIMAGE=its image.elf -DNM=nm -DWORK_DIR=...
# -DHOST=raw|xms -DCHECKER=CHECKER.COM; under a loader as in expect_transcript.cmake (-DLOADER,
# -DLOADER_OPTIONS, -DLOADER_LINES)
execute_process(COMMAND "${NM}" "${IMAGE}" OUTPUT_VARIABLE symbols)
string(REGEX MATCH "([0-9a-f]+) T divideByZero" found "${symbols}")
if(NOT found)
    message(FATAL_ERROR "no divideByZero in ${IMAGE}")
endif()
string(TOUPPER "${CMAKE_MATCH_1}" eip)
set(expected "protected mode interface v2.274\n!! PMODE ERROR : UNEXPECTED INTERRUPT #0 AT \
0008:${eip} - EXECUTION ABORTED !!")

set(EXIT_CODE 255)
include("${CMAKE_CURRENT_LIST_DIR}/dosbox_run.cmake")
if(LOADER)
    string(REGEX REPLACE "EXECUTION ABORTED !!vcpi server" "EXECUTION ABORTED !!\nvcpi server"
           transcript "${output}")
    include("${CMAKE_CURRENT_LIST_DIR}/loader_lines.cmake")
    string(REGEX REPLACE "\n$" "" output "${transcript}")
endif()
if(NOT output STREQUAL expected)
    message(FATAL_ERROR "report:\n${output}\nexpected:\n${expected}")
endif()
