// Perspective projection of the vertices in front of the near plane.
#include "render/transform.h"
#include "render/view.h"
#include "scene/scene_state.h"

void projectVertices(uint32_t count) {
    ViewVertex* vertex = viewVertices();
    const uint8_t* flag = projectFlags();
    for (uint32_t i = 0; i < count; ++i) {
        if (flag[i] == 1) {
            vertex[i].c1 = vertex[i].c1 * projScaleH / vertex[i].depth;
            vertex[i].c0 = vertex[i].c0 * projScaleV / vertex[i].depth;
        }
    }
}
