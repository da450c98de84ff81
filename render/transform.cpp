// Object transformation, projection and the per-object pipeline.
#include "render/transform.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/float_bits.h"
#include "render/clipper.h"
#include "render/rasterizer.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/hierarchy.h"
#include "scene/scene_state.h"

void transformVerticesReference(const Matrix4& m, const MeshVertex* in, uint32_t count) {
    ViewVertex* q = viewVertices();
    for (const MeshVertex* p = in; p != in + count; ++p, ++q) {
        q->c0 = p->x * m.m[0][0] + p->y * m.m[1][0] + p->z * m.m[2][0] + m.m[3][0];
        q->c1 = p->x * m.m[0][1] + p->y * m.m[1][1] + p->z * m.m[2][1] + m.m[3][1];
        q->depth = p->x * m.m[0][2] + p->y * m.m[1][2] + p->z * m.m[2][2] + m.m[3][2];
        // Bit for bit: as patterns, not through the 387 (which would quiet a signalling NaN).
        static_assert(offsetof(ViewVertex, v) == offsetof(ViewVertex, u) + sizeof(float) &&
                      offsetof(MeshVertex, v) == offsetof(MeshVertex, u) + sizeof(float));
        std::memcpy(&q->u, &p->u, 2 * sizeof(float));
    }
}

#if defined(__SSE2__)
bool transformVertices(const Matrix4& m, const MeshVertex* in, uint32_t count) {
    // The three sums of a vertex side by side in the lanes of one register, each formed in the
    // plain loop's order (x, then y, then z, then the translation), so the floats are the same.
    const __m128 row0 = _mm_loadu_ps(m.m[0]);
    const __m128 row1 = _mm_loadu_ps(m.m[1]);
    const __m128 row2 = _mm_loadu_ps(m.m[2]);
    const __m128 row3 = _mm_loadu_ps(m.m[3]);
    float* out = &viewVertices()->c0;
    const float* vertex = &in->x;
    static_assert(offsetof(ViewVertex, u) == offsetof(MeshVertex, u) &&
                  offsetof(ViewVertex, v) == offsetof(MeshVertex, v) &&
                  offsetof(ViewVertex, u) == 3 * sizeof(float));
    // The clipper's test for a vertex behind the near plane: the depth's pattern as a signed
    // integer below nearPlaneZ's.
    const __m128i nearPattern = _mm_set1_epi32(static_cast<int32_t>(floatBits(nearPlaneZ)));
    __m128i behind = _mm_setzero_si128();
    for (uint32_t i = 0; i < count; ++i, vertex += 8, out += 8) {
        const __m128 xyzu = _mm_loadu_ps(vertex);
        __m128 sum = _mm_mul_ps(_mm_shuffle_ps(xyzu, xyzu, 0x00), row0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(xyzu, xyzu, 0x55), row1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_shuffle_ps(xyzu, xyzu, 0xAA), row2));
        sum = _mm_add_ps(sum, row3);
        behind = _mm_or_si128(behind, _mm_cmplt_epi32(_mm_castps_si128(sum), nearPattern));
        // c0, c1, depth and a fourth lane that u and v then overwrite.
        _mm_storeu_ps(out, sum);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 3),
                      _mm_loadl_pi(sum, reinterpret_cast<const __m64*>(vertex + 3)));
    }
    return (_mm_movemask_ps(_mm_castsi128_ps(behind)) & 4) == 0;
}
#endif

namespace {

// modelViewMatrix = localMatrix x (ancestorMatrix x viewMatrix), in the working set.
[[gnu::always_inline]] inline RenderWorkingSet& buildModelViewMatrix(const SceneObject& object) {
    RenderWorkingSet& work = renderWork();
    work.ancestorViewMatrix = ancestorMatrix(object.objectNumber) * viewMatrix;
    work.modelViewMatrix = object.localMatrix * work.ancestorViewMatrix;
    return work;
}

}  // namespace

void transformObject(const SceneObject& object) {
    const RenderWorkingSet& work = buildModelViewMatrix(object);
    transformVertices(work.modelViewMatrix, meshVertices(object), object.vertexCount);
}

void clipTriangles(const SceneObject& object) {
    clipFaceRecords(meshFaces(object), object.faceCount, object.vertexCount);
}

void transformAndClipRecords(const Matrix4& m, const MeshVertex* vertices, uint32_t vertexCount,
                             const void* faces, uint32_t faceCount) {
#if defined(__SSE2__)
    // Most objects lie wholly in front of the near plane, which the transformation finds out
    // on the way: the clipper need not look for vertices behind it.
    if (transformVertices(m, vertices, vertexCount)) {
        clipFaceRecordsInFront(faces, faceCount, vertexCount);
        return;
    }
#else
    transformVertices(m, vertices, vertexCount);
#endif
    clipFaceRecords(faces, faceCount, vertexCount);
}

void transformAndClip(const SceneObject& object) {
    const RenderWorkingSet& work = buildModelViewMatrix(object);
    transformAndClipRecords(work.modelViewMatrix, meshVertices(object), object.vertexCount,
                            meshFaces(object), object.faceCount);
}

void renderObjects() {
    const SceneObject* object = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i, ++object) {
        if (object->type != ObjectType::mesh) {
            continue;
        }
#if defined(__SSE2__)
        transformAndClip(*object);
#else
        transformObject(*object);
        clipTriangles(*object);
#endif
        drawFaces();
    }
}
