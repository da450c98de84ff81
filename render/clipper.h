// Triangle clipping: the near plane in camera space, then the four edges of the view window
// after projection. Every pass reads one triangle list and writes the next.
#pragma once

#include <cstdint>

// Camera-space depth of the near plane.
inline constexpr float nearPlaneZ = 16.0f;

// Points of a triangle in the case table: the corners, then the two added vertices.
enum ClipPointId : uint8_t { pointP0, pointP1, pointP2, pointN0, pointN1 };
// Edge points: I01 on P0-P1, I12 on P1-P2, I20 on P2-P0.
enum ClipEdgeId : uint8_t { edge01, edge12, edge20 };

struct ClipCase {
    uint8_t newVertex[2];  // the edge points that become N0 and N1
    uint8_t triangleCount;
    uint8_t triangle[2][3];
};

// Indexed by the outcode, bit k set when corner Pk is outside; every emitted triangle keeps
// the turning sense of its input.
extern const ClipCase clipCaseTable[8];

// One clip plane: distance d = sign x component + offset, inside where d's sign bit is clear;
// an added vertex on the plane gets its component set to onPlane.
struct ClipPlane {
    uint8_t component;
    float sign;
    float offset;
    float onPlane;
};
extern const ClipPlane clipPlanes[5];  // near, left, right, top, bottom

// Whether a distance counts as outside: its sign bit is set (-0.0 is outside, +0.0 inside).
bool outsidePlane(float distance);

// The signed distance d of a vertex whose tested component is `value`.
inline float planeDistance(const ClipPlane& plane, float value) {
    // sign x value is an exact negation or copy, so d = 159 - c1 etc. exactly.
    return plane.sign * value + plane.offset;
}

// Clips `faceCount` records of 32 bytes, each beginning with three vertex indices, material
// and faceFlags (a MeshFace array), over the object's `vertexCount` camera-space vertices in
// viewVertices. Leaves the projected result in faceListA with clippedFaceCount triangles.
// Each vertex is tested against each plane once (its outcode), so that a pass copies the
// triangles wholly inside its plane and drops those wholly outside without loading a corner;
// a pass that no vertex is outside of is left out. Of projectFlags only the entries in use are
// set (the reference sets all 4096 to 1 first; no entry beyond vertexTotal is ever read).
void clipFaceRecords(const void* faces, uint32_t faceCount, uint32_t vertexCount);

// The same five passes with every corner of every triangle loaded and tested in every pass,
// kept as the reference for clipFaceRecords.
void clipFaceRecordsReference(const void* faces, uint32_t faceCount, uint32_t vertexCount);

// One triangle against one plane, given its outcode (bit k set when corner k is outside): the
// pieces that the case table gives go to `output`, the two vertices of a cut are appended to
// viewVertices with their projectFlags set to 1. Returns the triangles written. Both clippers
// share it.
struct ClipFace;
uint32_t clipTriangle(const ClipFace& face, uint32_t outcode, const ClipPlane& plane,
                      ClipFace* output);
