# The tools' tests run the built tools and link the pipeline's libraries.
target_link_libraries(tools_tests PRIVATE palette_ramps art)
add_dependencies(tools_tests introtool contenttool)
