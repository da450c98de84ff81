# The test VCPI server and its client, assembled with NASM and run under DOSBox.
find_program(NASM nasm REQUIRED)
set(vcpi_programs)
foreach(program vcpi_server:VCPISRV vcpi_client:VCPITEST v86_fault:V86FAULT)
    table_row("${program}" source output)
    add_custom_command(
        OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/vcpi/${output}.COM"
        COMMAND "${NASM}" -f bin -Werror -I "${CMAKE_CURRENT_LIST_DIR}/" -o "${CMAKE_CURRENT_BINARY_DIR}/vcpi/${output}.COM"
                "${CMAKE_CURRENT_LIST_DIR}/${source}.asm"
        DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${source}.asm" "${CMAKE_CURRENT_LIST_DIR}/print_number.inc"
                "${CMAKE_CURRENT_LIST_DIR}/v86_frame.inc" "${CMAKE_CURRENT_LIST_DIR}/descriptors.inc"
                "${CMAKE_CURRENT_LIST_DIR}/selectors.inc"
        COMMENT "Assembling ${output}.COM")
    list(APPEND vcpi_programs "${CMAKE_CURRENT_BINARY_DIR}/vcpi/${output}.COM")
endforeach()
file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/vcpi")
add_custom_target(vcpi_programs ALL DEPENDS ${vcpi_programs})
add_dependencies(vcpi_tests vcpi_programs)
