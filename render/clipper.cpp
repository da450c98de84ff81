// The five clip passes and the case table that cuts a triangle at one plane.
#include "render/clipper.h"

#include <cstring>

#include "render/transform.h"
#include "render/view.h"
#include "render/working_set.h"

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
    {componentC1, 1.0f, float{viewWidth / 2}, -float{viewWidth / 2}},
    {componentC1, -1.0f, float{viewWidth / 2}, float{viewWidth / 2}},
    {componentC0, 1.0f, float{viewHeight / 2}, -float{viewHeight / 2}},
    {componentC0, -1.0f, float{viewHeight / 2}, float{viewHeight / 2}},
};

bool outsidePlane(float distance) {
    uint32_t bits = 0;
    std::memcpy(&bits, &distance, sizeof bits);
    return (bits >> 31) != 0;
}

namespace {

void loadCorner(ClipPoint& point, int32_t index, const ClipPlane& plane) {
    std::memcpy(point.component, &viewVertices()[index], sizeof(point.component));
    float& value = point.component[plane.component];
    // sign x value is an exact negation or copy, so d = 159 - c1 etc. exactly.
    value = plane.sign * value + plane.offset;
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

// One pass from `count` records `stride` bytes apart into `output`; returns the triangles
// written.
uint32_t clipPass(const uint8_t* input, uint32_t stride, uint32_t count, ClipFace* output,
                  const ClipPlane& plane, bool nearPass) {
    RenderWorkingSet& work = renderWork();
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i, input += stride) {
        ClipFace face;
        std::memcpy(&face, input, clipFaceWords * sizeof(int32_t));

        uint32_t outcode = 0;
        for (int k = 0; k < 3; ++k) {
            loadCorner(work.corner[k], face.index[k], plane);
            if (outsidePlane(work.corner[k].component[plane.component])) {
                outcode |= 1u << k;
            }
        }
        if (outcode != 0 && outcode != 7) {
            for (int e = 0; e < 3; ++e) {
                const ClipPoint& a = work.corner[e];
                const ClipPoint& b = work.corner[(e + 1) % 3];
                if (((outcode >> e) ^ (outcode >> ((e + 1) % 3))) & 1) {
                    cutEdge(work.edge[e], a, b, plane.component);
                }
            }
        }
        if (nearPass) {
            for (int k = 0; k < 3; ++k) {
                if (outcode & (1u << k)) {
                    projectFlags()[face.index[k]] = 0;
                }
            }
        }

        const ClipCase& cut = clipCaseTable[outcode];
        const int32_t pointIndex[5] = {face.index[0], face.index[1], face.index[2],
                                       static_cast<int32_t>(work.vertexTotal),
                                       static_cast<int32_t>(work.vertexTotal + 1)};
        for (int n = 0; n < cut.triangleCount; ++n) {
            ClipFace& emitted = output[written++];
            for (int k = 0; k < 3; ++k) {
                emitted.index[k] = pointIndex[cut.triangle[n][k]];
            }
            emitted.material = face.material;
            emitted.faceFlags = face.faceFlags;
        }
        if (outcode != 0 && outcode != 7) {
            storeNewVertex(work.vertexTotal, work.edge[cut.newVertex[0]], plane);
            storeNewVertex(work.vertexTotal + 1, work.edge[cut.newVertex[1]], plane);
            work.vertexTotal += 2;
        }
    }
    return written;
}

}  // namespace

void clipFaceRecords(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    std::memset(projectFlags(), 1, workCapacity);

    uint32_t count = clipPass(static_cast<const uint8_t*>(faces), sizeof(ClipFace), faceCount,
                              faceListA(), clipPlanes[0], true);
    projectVertices(work.vertexTotal);

    ClipFace* lists[2] = {faceListA(), faceListB()};
    for (int pass = 1; pass < 5; ++pass) {
        const ClipFace* from = lists[(pass + 1) % 2];
        ClipFace* to = lists[pass % 2];
        count = clipPass(reinterpret_cast<const uint8_t*>(from), sizeof(ClipFace), count, to,
                         clipPlanes[pass], false);
    }
    work.clippedFaceCount = count;
}
