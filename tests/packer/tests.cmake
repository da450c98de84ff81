# The packer's tests link the packer library, read the built items and run the depacker's DOS
# programs in DOSBox through the shared runner.
target_link_libraries(packer_tests PRIVATE packer)
add_dependencies(packer_tests contenttool depack_programs)
target_compile_definitions(packer_tests PRIVATE DEPACK_TEST_PROGRAM="${DEPACK_TEST_PROGRAM}"
    DEPACK_STUB="${DEPACK_STUB}" DEPACK_RELOCATED_PROGRAM="${DEPACK_RELOCATED_PROGRAM}")
target_sources(packer_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests/vcpi/dosbox_session.cpp")
