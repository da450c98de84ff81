# The renderer's tests compile small scenes with the scene compiler.
target_link_libraries(render_tests PRIVATE scenec)
# ... and run introtool render-frame.
add_dependencies(render_tests introtool)
