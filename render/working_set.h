// The renderer's state for the object being drawn, kept in its block of the data space.
#pragma once

#include <cstdint>

#include "core/data_space.h"
#include "render/rasterizer.h"
#include "render/view.h"

// A clip point: the five components of a ViewVertex, the plane's component replaced by the
// signed distance from the plane.
struct ClipPoint {
    float component[viewComponents];
};

struct RenderWorkingSet {
    Matrix4 modelViewMatrix;
    Matrix4 ancestorViewMatrix;  // ancestorMatrix x viewMatrix
    ClipPoint corner[3];         // P0, P1, P2
    ClipPoint edge[3];           // I01, I12, I20
    uint32_t vertexTotal;        // viewVertices entries in use
    uint32_t clippedFaceCount;   // triangles left in faceListA
    TriangleSetup triangle;
};
static_assert(sizeof(RenderWorkingSet) <= region::renderWorkingSetEnd - region::renderWorkingSet);

inline RenderWorkingSet& renderWork() {
    return *regionAt<RenderWorkingSet>(region::renderWorkingSet);
}

// What the renderer derives once per entry of viewVertices for the object being drawn, so that
// a vertex shared by several triangles is tested and converted only once.
struct VertexWork {
    ScreenVertex screen;  // the rasterizer's corner, valid where `corner` is not cornerUnknown
    uint8_t corner;       // a CornerState
    uint8_t unused[3];
};
static_assert(sizeof(VertexWork) == 24);
static_assert(workCapacity * sizeof(VertexWork) <= region::vertexWorkEnd - region::vertexWork);

// In the window, cornerInWindow where z, u and v are also within narrowCorners' bounds.
// Natively the values' bits serve a face's three corners ANDed: bit 0 set where all lie in the
// window, bit 1 where all are also narrow (the 386 build keeps the values it was sized with).
enum CornerState : uint8_t {
#if defined(__x86_64__)
    cornerUnknown = 0,
    cornerInWindow = 3,
    cornerOutsideWindow = 4,
    cornerInWindowWide = 1
#else
    cornerUnknown,
    cornerInWindow,
    cornerOutsideWindow,
    cornerInWindowWide
#endif
};

inline VertexWork* vertexWork() {
    return regionAt<VertexWork>(region::vertexWork);
}

// The clipper's work per entry of viewVertices, for the object being clipped: a byte per entry,
// so that a triangle's three codes are three byte loads.
struct ClipWork {
    uint8_t outcode[workCapacity];  // bit k set when outside clipPlanes[k] (near, left, ...)
    // Per pair of vertices that the window edges' cuts append, in the order they were made: the
    // plane of the cut, then the pair's place in the passes' numbering.
    uint16_t pairOrder[workCapacity / 2];
    // Where in the result list the triangles that name such vertices were written.
    uint16_t cutPieceAt[workCapacity];
};
static_assert(sizeof(ClipWork) <= region::clipWorkEnd - region::clipWork);

inline ClipWork& clipWork() {
    return *regionAt<ClipWork>(region::clipWork);
}
