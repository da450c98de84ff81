// Perspective projection of the vertices in front of the near plane.
#include <cstddef>

#include "render/transform.h"
#include "render/view.h"
#include "scene/scene_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void projectVerticesReference(uint32_t count) {
    ViewVertex* vertex = viewVertices();
    const uint8_t* flag = projectFlags();
    for (uint32_t i = 0; i < count; ++i) {
        if (flag[i] == 1) {
            vertex[i].c1 = vertex[i].c1 * projScaleH / vertex[i].depth;
            vertex[i].c0 = vertex[i].c0 * projScaleV / vertex[i].depth;
        }
    }
}

#if defined(__SSE2__)
void projectVertices(uint32_t count) {
    ViewVertex* vertex = viewVertices();
    const uint8_t* flag = projectFlags();
    // c0 and c1 side by side: the same product and quotient in each lane as the plain loop's.
    static_assert(offsetof(ViewVertex, c1) == offsetof(ViewVertex, c0) + sizeof(float));
    const __m128 scales = _mm_setr_ps(projScaleV, projScaleH, 0, 0);
    for (uint32_t i = 0; i < count; ++i) {
        if (flag[i] == 1) {
            __m64* c0c1 = reinterpret_cast<__m64*>(&vertex[i].c0);
            const __m128 screen = _mm_div_ps(_mm_mul_ps(_mm_loadl_pi(scales, c0c1), scales),
                                             _mm_set1_ps(vertex[i].depth));
            _mm_storel_pi(c0c1, screen);
        }
    }
}
#endif
