# The pictures and palettes: editable indexed PNGs in data/pictures/ (repainted with
# `contenttool paint-pictures data/pictures`), checked and converted into their items here.
set(PICTURES "${CMAKE_CURRENT_SOURCE_DIR}/pictures")

add_custom_command(OUTPUT "${ITEMS_DIR}/03-overlay.pak"
    COMMAND contenttool pack-overlay "${PICTURES}/overlay.png" "${ITEMS_DIR}/03-overlay.pak"
    DEPENDS contenttool "${PICTURES}/overlay.png")
add_custom_command(OUTPUT "${ITEMS_DIR}/04-dissolve.pak"
    COMMAND contenttool pack-dissolve "${PICTURES}/dissolve.png" "${ITEMS_DIR}/04-dissolve.pak"
    DEPENDS contenttool "${PICTURES}/dissolve.png")
add_custom_command(OUTPUT "${ITEMS_DIR}/05-effect-a-palette.bin"
    COMMAND contenttool effect-palette a "${PICTURES}/effect-a-palette.png"
            "${PICTURES}/overlay.png" "${ITEMS_DIR}/05-effect-a-palette.bin"
    DEPENDS contenttool "${PICTURES}/effect-a-palette.png" "${PICTURES}/overlay.png")
add_custom_command(OUTPUT "${ITEMS_DIR}/06-effect-b-palette.bin"
    COMMAND contenttool effect-palette b "${PICTURES}/effect-b-palette.png"
            "${PICTURES}/overlay.png" "${ITEMS_DIR}/06-effect-b-palette.bin"
    DEPENDS contenttool "${PICTURES}/effect-b-palette.png" "${PICTURES}/overlay.png")
add_custom_command(OUTPUT "${ITEMS_DIR}/07-overlay-colours.bin"
    COMMAND contenttool overlay-colours "${PICTURES}/overlay.png"
            "${ITEMS_DIR}/07-overlay-colours.bin"
    DEPENDS contenttool "${PICTURES}/overlay.png")
add_custom_command(OUTPUT "${ITEMS_DIR}/14-title.hsi"
    COMMAND contenttool title-image "${PICTURES}/title.png" "${ITEMS_DIR}/14-title.hsi"
    DEPENDS contenttool "${PICTURES}/title.png")

list(APPEND EMBEDDED_ITEMS_MADE 03-overlay.pak 04-dissolve.pak 05-effect-a-palette.bin
     06-effect-b-palette.bin 07-overlay-colours.bin 14-title.hsi)
