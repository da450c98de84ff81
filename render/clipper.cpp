// The five clip passes and the case table that cuts a triangle at one plane.
#include "render/clipper.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/float_bits.h"
#include "render/transform.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/scene_state.h"

const ClipCase clipCaseTable[8] = {
    {{0, 0}, 1, {{pointP0, pointP1, pointP2}, {0, 0, 0}}},
    {{edge01, edge20}, 2, {{pointN0, pointP1, pointP2}, {pointN0, pointP2, pointN1}}},
    {{edge01, edge12}, 2, {{pointP0, pointN0, pointN1}, {pointP0, pointN1, pointP2}}},
    {{edge12, edge20}, 1, {{pointN0, pointP2, pointN1}, {0, 0, 0}}},
    {{edge12, edge20}, 2, {{pointP0, pointP1, pointN0}, {pointP0, pointN0, pointN1}}},
    {{edge01, edge12}, 1, {{pointN0, pointP1, pointN1}, {0, 0, 0}}},
    {{edge01, edge20}, 1, {{pointP0, pointN0, pointN1}, {0, 0, 0}}},
    {{0, 0}, 0, {{0, 0, 0}, {0, 0, 0}}},
};

const ClipPlane clipPlanes[5] = {
    {componentDepth, 1.0f, -nearPlaneZ, nearPlaneZ},
    {componentC1, 1.0f, float{viewWidth} / 2, -float{viewWidth} / 2},
    {componentC1, -1.0f, float{viewWidth} / 2, float{viewWidth} / 2},
    {componentC0, 1.0f, float{viewHeight} / 2, -float{viewHeight} / 2},
    {componentC0, -1.0f, float{viewHeight} / 2, float{viewHeight} / 2},
};

bool outsidePlane(float distance) {
    return (floatBits(distance) >> 31) != 0;
}

namespace {

void loadCorner(ClipPoint& point, int32_t index, const ClipPlane& plane) {
    std::memcpy(point.component, &viewVertices()[index], sizeof(point.component));
    float& value = point.component[plane.component];
    value = planeDistance(plane, value);
}

// The point where edge a-b meets the plane; its distance is 0.
void cutEdge(ClipPoint& point, const ClipPoint& a, const ClipPoint& b, uint8_t component) {
    const float da = a.component[component];
    const float db = b.component[component];
    const float t = da / (da - db);
    for (int k = 0; k < viewComponents; ++k) {
        point.component[k] = a.component[k] + (b.component[k] - a.component[k]) * t;
    }
    point.component[component] = 0.0f;
}

void storeNewVertex(uint32_t index, const ClipPoint& point, const ClipPlane& plane) {
    ClipPoint onPlane = point;
    onPlane.component[plane.component] = plane.onPlane;
    static_assert(offsetof(ViewVertex, v) == 4 * sizeof(float));
    std::memcpy(&viewVertices()[index], onPlane.component, sizeof(onPlane.component));
}

constexpr uint32_t nearBit = 1;
constexpr uint32_t windowBits = 0x1E;

// Bits 1..4 of the outcode: the window edges, on a projected vertex.
uint32_t windowOutcode(const ViewVertex& vertex) {
#if defined(__SSE2__)
    // The four distances side by side, each formed as planeDistance forms it, and their four
    // sign bits at once.
    const __m128 values = _mm_setr_ps(vertex.c1, vertex.c1, vertex.c0, vertex.c0);
    const __m128 signs =
        _mm_setr_ps(clipPlanes[1].sign, clipPlanes[2].sign, clipPlanes[3].sign, clipPlanes[4].sign);
    const __m128 offsets = _mm_setr_ps(clipPlanes[1].offset, clipPlanes[2].offset,
                                       clipPlanes[3].offset, clipPlanes[4].offset);
    static_assert(windowBits == 0x1E);
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_add_ps(_mm_mul_ps(signs, values), offsets)))
           << 1;
#elif defined(__i386__)
    // On the 386 by integer compares of the bit patterns, giving the signs that the x87 forms:
    // sign x c is exact and the sum's sign is the exact sum's (+0 where it is 0), so a plane has
    // c beyond its offset outside; a NaN keeps its own sign through both operations.
    const auto edgeBits = [](float value, float offset) {
        const uint32_t bits = floatBits(value);
        const uint32_t magnitude = bits & 0x7FFFFFFF;
        if (magnitude > 0x7F800000) {
            return (bits >> 31) * 3;
        }
        if (magnitude <= floatBits(offset)) {
            return 0u;
        }
        return (bits >> 31) != 0 ? 1u : 2u;  // below -offset: the + plane; above: the - plane
    };
    // Planes 1 and 2 test c1 from either side of the same offset, planes 3 and 4 c0.
    static_assert(windowBits == 0x1E);
    return edgeBits(vertex.c1, clipPlanes[1].offset) << 1 |
           edgeBits(vertex.c0, clipPlanes[3].offset) << 3;
#else
    const auto componentOf = [](const ViewVertex& v, uint8_t component) {
        return component == componentC0 ? v.c0 : (component == componentC1 ? v.c1 : v.depth);
    };
    uint32_t code = 0;
    for (uint32_t p = 1; p < 5; ++p) {
        const ClipPlane& plane = clipPlanes[p];
        if (outsidePlane(planeDistance(plane, componentOf(vertex, plane.component)))) {
            code |= 1u << p;
        }
    }
    return code;
#endif
}

// One pass over `count` records (MeshFace or ClipFace, 32 bytes each) by the vertices'
// outcodes; the codes of the vertices that a cut appends are added to `codesInUse`.
uint32_t codedPass(const void* input, uint32_t count, ClipFace* output, uint32_t planeIndex,
                   uint32_t& codesInUse) {
    const ClipPlane& plane = clipPlanes[planeIndex];
    const uint32_t bit = 1u << planeIndex;
    const bool nearPass = planeIndex == 0;
    RenderWorkingSet& work = renderWork();
    VertexWork* codes = vertexWork();
    const uint8_t* record = static_cast<const uint8_t*>(input);
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i, record += sizeof(ClipFace)) {
        // Most triangles lie inside the plane: the indices alone decide, and the record is
        // copied as it stands.
        int32_t index[3];
        std::memcpy(index, record, sizeof index);
        const uint32_t code0 = codes[index[0]].outcode;
        const uint32_t code1 = codes[index[1]].outcode;
        const uint32_t code2 = codes[index[2]].outcode;
        if (((code0 | code1 | code2) & bit) == 0) {
            std::memcpy(&output[written++], record, clipFaceWords * sizeof(int32_t));
            continue;
        }
        const uint32_t outcode =
            (code0 & bit ? 1u : 0u) | (code1 & bit ? 2u : 0u) | (code2 & bit ? 4u : 0u);
        ClipFace face;
        std::memcpy(&face, record, clipFaceWords * sizeof(int32_t));
        if (nearPass) {
            for (int k = 0; k < 3; ++k) {
                if (outcode & (1u << k)) {
                    projectFlags()[face.index[k]] = 0;
                }
            }
        }
        if (outcode == 7) {
            continue;
        }
        written += clipTriangle(face, outcode, plane, output + written);
        if (!nearPass) {
            for (uint32_t n = work.vertexTotal - 2; n < work.vertexTotal; ++n) {
                codes[n].outcode = static_cast<uint8_t>(windowOutcode(viewVertices()[n]));
                codesInUse |= codes[n].outcode;
            }
        }
    }
    return written;
}

}  // namespace

uint32_t clipTriangle(const ClipFace& face, uint32_t outcode, const ClipPlane& plane,
                      ClipFace* output) {
    RenderWorkingSet& work = renderWork();
    const bool cut = outcode != 0 && outcode != 7;
    if (cut) {
        for (int k = 0; k < 3; ++k) {
            loadCorner(work.corner[k], face.index[k], plane);
        }
        for (int e = 0; e < 3; ++e) {
            const ClipPoint& a = work.corner[e];
            const ClipPoint& b = work.corner[(e + 1) % 3];
            if (((outcode >> e) ^ (outcode >> ((e + 1) % 3))) & 1) {
                cutEdge(work.edge[e], a, b, plane.component);
            }
        }
    }
    const ClipCase& cases = clipCaseTable[outcode];
    const int32_t pointIndex[5] = {face.index[0], face.index[1], face.index[2],
                                   static_cast<int32_t>(work.vertexTotal),
                                   static_cast<int32_t>(work.vertexTotal + 1)};
    for (int n = 0; n < cases.triangleCount; ++n) {
        ClipFace& emitted = output[n];
        for (int k = 0; k < 3; ++k) {
            emitted.index[k] = pointIndex[cases.triangle[n][k]];
        }
        emitted.material = face.material;
        emitted.faceFlags = face.faceFlags;
    }
    if (cut) {
        storeNewVertex(work.vertexTotal, work.edge[cases.newVertex[0]], plane);
        storeNewVertex(work.vertexTotal + 1, work.edge[cases.newVertex[1]], plane);
        projectFlags()[work.vertexTotal] = 1;
        projectFlags()[work.vertexTotal + 1] = 1;
        work.vertexTotal += 2;
    }
    return cases.triangleCount;
}

void clipFaceRecords(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    // Only the flags of the entries in use: the object's vertices here, the added ones as
    // clipTriangle appends them.
    std::memset(projectFlags(), 1, vertexCount);

    VertexWork* codes = vertexWork();
    const ViewVertex* vertices = viewVertices();
    uint32_t codesInUse = 0;
    // depth - nearPlaneZ has its sign bit set exactly where the depth's pattern, as a signed
    // integer, lies below nearPlaneZ's: every negative pattern (-0 and a negative NaN too) and
    // the positive ones below it; a NaN keeps its sign through the sum.
    const auto nearPattern = static_cast<int32_t>(floatBits(nearPlaneZ));
    for (uint32_t i = 0; i < vertexCount; ++i) {
        codes[i].outcode =
            static_cast<int32_t>(floatBits(vertices[i].depth)) < nearPattern ? nearBit : 0;
        codesInUse |= codes[i].outcode;
    }
    // The current list: the faces themselves until a pass has cut or dropped something.
    const void* list = faces;
    uint32_t count = faceCount;
    if (codesInUse != 0) {
        count = codedPass(faces, faceCount, faceListA(), 0, codesInUse);
        list = faceListA();
    }
    projectVertices(work.vertexTotal);

    codesInUse = 0;
    const uint8_t* flags = projectFlags();
    for (uint32_t i = 0; i < work.vertexTotal; ++i) {
        if (flags[i] == 1) {
            codes[i].outcode = static_cast<uint8_t>(windowOutcode(vertices[i]));
            codesInUse |= codes[i].outcode;
        }
    }
    // A pass is the identity where no vertex in use is outside its plane.
    for (uint32_t pass = 1; pass < 5; ++pass) {
        if ((codesInUse & windowBits & (1u << pass)) != 0) {
            ClipFace* to = list == faceListA() ? faceListB() : faceListA();
            count = codedPass(list, count, to, pass, codesInUse);
            list = to;
        }
    }
    if (list != faceListA()) {
        const uint8_t* record = static_cast<const uint8_t*>(list);
        for (uint32_t i = 0; i < count; ++i, record += sizeof(ClipFace)) {
            std::memcpy(&faceListA()[i], record, clipFaceWords * sizeof(int32_t));
        }
    }
    work.clippedFaceCount = count;
}
