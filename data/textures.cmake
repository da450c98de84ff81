# The texture palette slices: six 32-colour ramps from their key colours.
set(palette_slices_source "${CMAKE_CURRENT_SOURCE_DIR}/textures/palette-slices.txt")
add_custom_command(
    OUTPUT "${ITEMS_DIR}/01-palette-slices.bin"
    COMMAND contenttool palette-slices "${palette_slices_source}" "${ITEMS_DIR}/01-palette-slices.bin"
    DEPENDS contenttool "${palette_slices_source}"
    COMMENT "Making the texture palette slices")
list(APPEND EMBEDDED_ITEMS_MADE 01-palette-slices.bin)
