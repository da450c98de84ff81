// The renderer's records and work arrays: camera-space and projected vertices, clipped
// triangle lists, and the small working set of one object.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/data_space.h"
#include "scene/scene_object.h"

// The view window (viewWidth 318 with the scene engine): centre of view at column 159, row 99;
// the renderer writes only columns 0..318 and rows 0..198.
inline constexpr int viewHeight = 198;

// Entries of viewVertices and projectFlags, records of each face list.
inline constexpr uint32_t workCapacity = 4096;

// A vertex in camera space, or after projection in pixels from the centre of view.
struct ViewVertex {
    float c0;     // down the screen
    float c1;     // right
    float depth;  // into the scene, camera units; never divided
    float u;      // texture coordinates, 1.0 spans a texture page
    float v;
    uint32_t unused[3];
};
static_assert(sizeof(ViewVertex) == 32);

// Components of a ViewVertex in order, for the clipper's per-plane access.
inline constexpr int viewComponents = 5;
enum ViewComponent : int { componentC0 = 0, componentC1 = 1, componentDepth = 2 };

// A triangle of the clipper's lists: indices into viewVertices, then what it carries from its
// face. A MeshFace begins with the same five words.
struct ClipFace {
    int32_t index[3];
    int32_t material;
    int32_t faceFlags;
    int32_t unused[3];
};
static_assert(sizeof(ClipFace) == 32);
inline constexpr size_t clipFaceWords = 5;
static_assert(sizeof(MeshFace) == sizeof(ClipFace) && offsetof(MeshFace, faceFlags) == 16);

inline ViewVertex* viewVertices() {
    return regionAt<ViewVertex>(region::viewVertices);
}
inline uint8_t* projectFlags() {
    return regionAt<uint8_t>(region::projectFlags);
}
inline ClipFace* faceListA() {
    return regionAt<ClipFace>(region::faceListA);
}
inline ClipFace* faceListB() {
    return regionAt<ClipFace>(region::faceListB);
}
