// Perspective projection of the vertices in front of the near plane.
#include "render/transform.h"
#include "render/view.h"

void projectVertices(uint32_t count) {
    ViewVertex* vertex = viewVertices();
    const uint8_t* flag = projectFlags();
    for (uint32_t i = 0; i < count; ++i) {
        if (flag[i] == 1) {
            projectVertex(vertex[i]);
        }
    }
}
