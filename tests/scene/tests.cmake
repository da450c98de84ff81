# The scene tests build their fixture chunks with the scene compiler.
target_link_libraries(scene_tests PRIVATE scenec)
# The scene-dump test runs the makers' tool.
add_dependencies(scene_tests introtool)
