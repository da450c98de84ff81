# The song: the score compiled into item 2 (title record and module). A recorded instrument's
# WAV lies beside the score or below it; a change to one compiles the song again.
file(GLOB_RECURSE song_samples CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/music/*.wav"
     "${CMAKE_CURRENT_SOURCE_DIR}/music/*.WAV")
add_custom_command(
    OUTPUT "${ITEMS_DIR}/02-module.bin"
    COMMAND contenttool compile-module "${CMAKE_CURRENT_SOURCE_DIR}/music/song.score"
            "${ITEMS_DIR}/02-module.bin"
    DEPENDS contenttool "${CMAKE_CURRENT_SOURCE_DIR}/music/song.score" ${song_samples}
    COMMENT "Compiling the song")
list(APPEND EMBEDDED_ITEMS_MADE 02-module.bin)
