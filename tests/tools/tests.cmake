# The tools' tests run the built tools and link the pipeline's libraries.
target_link_libraries(tools_tests PRIVATE palette_ramps art modulec scenec sceneimport)
add_dependencies(tools_tests introtool contenttool)
# The video command's test records a short run with the host program.
add_dependencies(tools_tests intro)
target_compile_definitions(tools_tests PRIVATE INTRO_BINARY="$<TARGET_FILE:intro>")
