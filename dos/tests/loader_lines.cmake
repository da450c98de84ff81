# Included by the DOSBox checks under a loader (the test VCPI server): its own lines ("vcpi
# server: ...") go from `transcript` to WORK_DIR/loader.txt, each of LOADER_LINES must be among
# them, and the pages it lent must all have come back.
string(REGEX MATCHALL "vcpi server: [^\n]*\n" loader_lines "${transcript}")
string(REGEX REPLACE "vcpi server: [^\n]*\n" "" transcript "${transcript}")
string(REPLACE ";" "" loader_text "${loader_lines}")
file(WRITE "${WORK_DIR}/loader.txt" "${loader_text}")
foreach(line ${LOADER_LINES})
    string(FIND "${loader_text}" "vcpi server: ${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "the loader did not say '${line}':\n${loader_text}")
    endif()
endforeach()
if(loader_text MATCHES "pages lent ([0-9]+), returned ([0-9]+)"
   AND NOT CMAKE_MATCH_1 EQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "pages lent and returned differ:\n${loader_text}")
endif()
