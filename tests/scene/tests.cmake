# The scene tests build their fixture chunks with the scene compiler.
target_link_libraries(scene_tests PRIVATE scenec)
