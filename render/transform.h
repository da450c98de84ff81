// The renderer's entry and its geometry front end: every mesh into camera space, then clipped,
// projected and drawn.
#pragma once

#include <cstdint>

#include "render/view.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

// For each Mesh of currentObjectList in record order: transform, clip, draw.
void renderObjects();

// Fills viewVertices 0..vertexCount-1 with the object's vertices in camera space through
// modelViewMatrix = localMatrix x (ancestorMatrix x viewMatrix).
void transformObject(const SceneObject& object);

// Entries 0..count-1 of viewVertices: the vertices through m, texture coordinates copied.
// Four lanes at a time with SSE (the same floats), the plain loop elsewhere. With SSE it also
// tells whether every vertex lies in front of the near plane (as the clipper tests it).
void transformVerticesReference(const Matrix4& m, const MeshVertex* in, uint32_t count);
#if defined(__SSE2__)
bool transformVertices(const Matrix4& m, const MeshVertex* in, uint32_t count);
#else
inline void transformVertices(const Matrix4& m, const MeshVertex* in, uint32_t count) {
    transformVerticesReference(m, in, count);
}
#endif

// Projects, in place, the entries 0..count-1 of viewVertices whose projectFlags entry is 1.
void projectVertices(uint32_t count);

// One vertex's perspective projection: c1 and c0 scaled and divided by the depth.
inline void projectVertex(ViewVertex& vertex) {
    vertex.c1 = vertex.c1 * projScaleH / vertex.depth;
    vertex.c0 = vertex.c0 * projScaleV / vertex.depth;
}

// The three clipping steps for one object: near pass, projection, the four window passes.
void clipTriangles(const SceneObject& object);

// transformObject then clipTriangles, as renderObjects runs them for a mesh: the same faces,
// vertices and flags. transformAndClipRecords: the same for vertices through m and `faceCount`
// records of 32 bytes (a MeshFace array).
void transformAndClip(const SceneObject& object);
void transformAndClipRecords(const Matrix4& m, const MeshVertex* vertices, uint32_t vertexCount,
                             const void* faces, uint32_t faceCount);
