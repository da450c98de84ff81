# The scene tests build their fixture chunks with the scene compiler.
target_link_libraries(scene_tests PRIVATE scenec)
# The scene-dump test runs the makers' tool.
add_dependencies(scene_tests introtool)
# The fatal exit through the emulated PC, in a program of its own: the tests above stand in for
# reportFatalError to check every message.
add_executable(scene_machine_tests "${CMAKE_CURRENT_LIST_DIR}/machine/fatal_exit_test.cpp")
target_include_directories(scene_machine_tests PRIVATE "${PROJECT_SOURCE_DIR}")
target_link_libraries(scene_machine_tests PRIVATE show scenec tools_common GTest::gtest
                      GTest::gtest_main)
gtest_discover_tests(scene_machine_tests DISCOVERY_TIMEOUT 60
                     WORKING_DIRECTORY "${PROJECT_BINARY_DIR}")
