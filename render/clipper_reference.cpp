// The plain clipper: every corner of every triangle loaded and tested in each of the five passes.
#include <cstddef>
#include <cstring>

#include "render/clipper.h"
#include "render/transform.h"
#include "render/view.h"
#include "render/working_set.h"

namespace {

// Overwrites the tested component of the copy with its distance, so cutEdge can interpolate that
// component like the others; the vertex in viewVertices keeps its own value.
void loadCorner(ClipPoint& point, int32_t index, const ClipPlane& plane) {
    std::memcpy(point.component, &viewVertices()[index], sizeof(point.component));
    float& value = point.component[plane.component];
    value = planeDistance(plane, value);
}

// The point where edge a-b meets the plane; its distance is 0.
void cutEdge(ClipPoint& point, const ClipPoint& a, const ClipPoint& b, uint8_t component) {
    const float da = a.component[component];
    const float db = b.component[component];
    // t runs from a towards b: with da = 4 and db = -12 it is 4 / 16 = 0.25, a quarter of the way
    // along.
    const float t = da / (da - db);
    for (int k = 0; k < viewComponents; ++k) {
        point.component[k] = a.component[k] + (b.component[k] - a.component[k]) * t;
    }
    // Set outright, as the interpolation above may round to a value slightly off 0.
    point.component[component] = 0.0f;
}

void storeNewVertex(uint32_t index, const ClipPoint& point, const ClipPlane& plane) {
    ClipPoint onPlane = point;
    onPlane.component[plane.component] = plane.onPlane;
    static_assert(offsetof(ViewVertex, v) == 4 * sizeof(float));
    std::memcpy(&viewVertices()[index], onPlane.component, sizeof(onPlane.component));
}

// One triangle against one plane, given its outcode: the pieces of the case table to `output`,
// the two vertices of a cut appended with their projectFlags set to 1. Returns the triangles
// written.
uint32_t clipTriangle(const ClipFace& face, uint32_t outcode, const ClipPlane& plane,
                      ClipFace* output) {
    RenderWorkingSet& work = renderWork();
    // With outcode 0 or 7 all corners lie on one side, so no edge crosses the plane and no vertex
    // is added.
    const bool cut = outcode != 0 && outcode != 7;
    if (cut) {
        for (int k = 0; k < 3; ++k) {
            loadCorner(work.corner[k], face.index[k], plane);
        }
        for (int e = 0; e < 3; ++e) {
            const ClipPoint& a = work.corner[e];
            const ClipPoint& b = work.corner[(e + 1) % 3];
            // Edge e is cut where the bits of its two ends differ. Outcode 1 (only P0 outside)
            // cuts edges 0 and 2, and leaves work.edge[1] stale.
            if (((outcode >> e) ^ (outcode >> ((e + 1) % 3))) & 1) {
                cutEdge(work.edge[e], a, b, plane.component);
            }
        }
    }
    // Takes vertexTotal before it grows, so the indices emitted for N0 and N1 are the two slots
    // filled below.
    const uint32_t written = emitClipCase(face, outcode, work.vertexTotal, output);
    if (cut) {
        const ClipCase& cases = clipCaseTable[outcode];
        storeNewVertex(work.vertexTotal, work.edge[cases.newVertex[0]], plane);
        storeNewVertex(work.vertexTotal + 1, work.edge[cases.newVertex[1]], plane);
        projectFlags()[work.vertexTotal] = 1;
        projectFlags()[work.vertexTotal + 1] = 1;
        work.vertexTotal += 2;
    }
    return written;
}

// One pass from `count` records 32 bytes apart into `output`; returns the triangles written.
uint32_t clipPass(const uint8_t* input, uint32_t count, ClipFace* output, const ClipPlane& plane,
                  bool nearPass) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i, input += sizeof(ClipFace)) {
        ClipFace face;
        // Only the leading words are copied, since the input may be the object's own face records;
        // the stride is still the full record.
        std::memcpy(&face, input, clipFaceWords * sizeof(int32_t));
        uint32_t outcode = 0;
        for (int k = 0; k < 3; ++k) {
            const ViewVertex& corner = viewVertices()[face.index[k]];
            float value[viewComponents];
            std::memcpy(value, &corner, sizeof(value));
            if (outsidePlane(planeDistance(plane, value[plane.component]))) {
                outcode |= 1u << k;
            }
        }
        // A vertex behind the near plane must not be projected. Later passes run after the
        // projection, so they leave the flags alone.
        if (nearPass) {
            for (int k = 0; k < 3; ++k) {
                if (outcode & (1u << k)) {
                    projectFlags()[face.index[k]] = 0;
                }
            }
        }
        written += clipTriangle(face, outcode, plane, output + written);
    }
    return written;
}

}  // namespace

void clipFaceRecordsReference(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    // Must come before the near pass, which clears flags but sets them only for vertices it adds.
    std::memset(projectFlags(), 1, workCapacity);

    uint32_t count =
        clipPass(static_cast<const uint8_t*>(faces), faceCount, faceListA(), clipPlanes[0], true);
    // The window planes test projected coordinates, so this belongs between the near pass and the
    // others; the total now includes the near plane's added vertices.
    projectVertices(work.vertexTotal);

    ClipFace* lists[2] = {faceListA(), faceListB()};
    // Pass 1 reads list A and writes B, pass 2 goes back, and so on; four passes end in A.
    for (int pass = 1; pass < 5; ++pass) {
        const ClipFace* from = lists[(pass + 1) % 2];
        ClipFace* to = lists[pass % 2];
        count =
            clipPass(reinterpret_cast<const uint8_t*>(from), count, to, clipPlanes[pass], false);
    }
    work.clippedFaceCount = count;
}
