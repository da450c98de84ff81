# The song: the score compiled into item 2 (title record and module).
add_custom_command(
    OUTPUT "${ITEMS_DIR}/02-module.bin"
    COMMAND contenttool compile-module "${CMAKE_CURRENT_SOURCE_DIR}/music/song.score"
            "${ITEMS_DIR}/02-module.bin"
    DEPENDS contenttool "${CMAKE_CURRENT_SOURCE_DIR}/music/song.score"
    COMMENT "Compiling the song")
list(APPEND EMBEDDED_ITEMS_MADE 02-module.bin)
