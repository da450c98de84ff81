# The three 3D scenes: each description in scenes/ compiles to its mesh and keyframer chunks,
# its master camera the one the show looks through in that scene.
foreach(scene 1 2 3)
    math(EXPR item "6 + 2 * ${scene}")
    math(EXPR next "${item} + 1")
    string(LENGTH "${item}" digits)
    if(digits EQUAL 1)
        set(item "0${item}")
    endif()
    string(LENGTH "${next}" digits)
    if(digits EQUAL 1)
        set(next "0${next}")
    endif()
    set(mesh "${item}-scene${scene}-mesh.chunk")
    set(keyframer "${next}-scene${scene}-keyframer.chunk")
    set(source "${CMAKE_CURRENT_SOURCE_DIR}/scenes/scene${scene}.scene")
    add_custom_command(
        OUTPUT "${ITEMS_DIR}/${mesh}" "${ITEMS_DIR}/${keyframer}"
        COMMAND contenttool scene-compile "${source}" "${ITEMS_DIR}/${mesh}"
                "${ITEMS_DIR}/${keyframer}" --for-scene ${scene}
        DEPENDS contenttool "${source}"
        COMMENT "Compiling scene ${scene}")
    list(APPEND EMBEDDED_ITEMS_MADE "${mesh}" "${keyframer}")
endforeach()
