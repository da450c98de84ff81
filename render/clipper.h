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

// The triangles of the case table for `face` with this outcode to `output`, N0 and N1 standing
// for viewVertices entries `added` and `added` + 1, each with the face's material and
// faceFlags. Returns how many.
struct ClipFace;
uint32_t emitClipCase(const ClipFace& face, uint32_t outcode, uint32_t added, ClipFace* output);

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
// Each vertex is tested against each plane once (its outcode, taken for the window edges as it
// is projected). The near pass copies the triangles wholly in front without loading a corner;
// the window edges take the triangles one at a time, copying one that touches none of them as
// it stands and cutting one that does by every edge it meets at once. Triangles, their order
// and the vertices appended (numbered as the passes number them) are the five passes' own. Of
// projectFlags only the entries in use are set (the reference sets all 4096 to 1 first; no entry
// beyond vertexTotal is ever read).
void clipFaceRecords(const void* faces, uint32_t faceCount, uint32_t vertexCount);

#if defined(__SSE2__)
// clipFaceRecords for vertices of which none lies behind the near plane (as transformVertices
// finds out): the projection and the window edges alone.
void clipFaceRecordsInFront(const void* faces, uint32_t faceCount, uint32_t vertexCount);
#endif

// The same five passes as the text of the algorithm has them: every corner of every triangle
// loaded into the clip points and tested in every pass, kept as the reference for
// clipFaceRecords.
void clipFaceRecordsReference(const void* faces, uint32_t faceCount, uint32_t vertexCount);
