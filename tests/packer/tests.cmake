# The packer's tests link the packer library and read the built items.
target_link_libraries(packer_tests PRIVATE packer)
add_dependencies(packer_tests contenttool)
add_dependencies(packer_tests depack_test_program)
target_compile_definitions(packer_tests PRIVATE DEPACK_TEST_PROGRAM="${DEPACK_TEST_PROGRAM}")
target_sources(packer_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/vcpi/dosbox_session.cpp")
