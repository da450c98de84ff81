# The music tests build their modules with the module compiler, too.
target_link_libraries(music_tests PRIVATE modulec)
add_dependencies(music_tests introtool)
