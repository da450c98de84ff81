// The 3D scene player: loads a scene into the engine's regions and renders it frame by frame,
// keyframer time following the part's elapsed ticks.
#pragma once

#include <cstdint>

#include "data/embedded.h"

struct SceneDescriptor {
    EmbeddedItemId meshChunk;       // MediaChunk "mesh data"
    EmbeddedItemId keyframerChunk;  // MediaChunk "keyframer data"
    uint32_t frameRate;             // keyframer frames per tick, 16.16
};

extern const SceneDescriptor sceneDescriptors[3];

// What the timeline sets before each 3D part of the show.
struct ScenePart {
    const SceneDescriptor* scene;
    uint32_t masterCameraId;
    const uint8_t* textureMap;
};
extern const ScenePart sceneParts[3];
// The camera the show looks through in scenes 1, 2 and 3, and their keyframer frames per tick
// (16.16): each scene's description must name that camera as its master and span the frames
// that last its part's nominal length (the build checks both, `scene-compile --for-scene N`).
inline constexpr uint32_t sceneMasterCameras[3] = {1, 1, 3};
inline constexpr uint32_t sceneFrameRates[3] = {400, 412, 510};

// The scene's frame range in 16.16, from its keyframer data after setup.
struct SceneRange {
    uint32_t startFixed;
    uint32_t endFixed;
};

// Set-up: the mesh and keyframer payloads into the engine's regions, the scene prepared.
SceneRange loadScene(const SceneDescriptor& scene);

// The frame shown at `elapsed` ticks into the part (32-bit arithmetic).
constexpr uint32_t sceneFrameAt(uint32_t elapsed, uint32_t frameRate, uint32_t startFixed) {
    return elapsed * frameRate + startFixed;
}

// The whole ticks the frame range lasts: what the scene adds to partStartTick when it ends.
constexpr uint32_t sceneLength(const SceneRange& range, uint32_t frameRate) {
    return (range.endFixed - range.startFixed) / frameRate;
}

// Plays the scene from partStartTick until its last keyframer frame is reached, then advances
// partStartTick by sceneLength. masterCameraId and textureMap must be set.
void playScene(const SceneDescriptor& scene);

// Sets masterCameraId and textureMap for the part, then plays its scene.
void playScenePart(const ScenePart& part);

// One still of a part's scene at `frame` (16.16) right after initDepthBuffer (with frameStamp as
// at load), into a cleared
// FrameBuffer, without overlay or fade. Leaves the scene's frame range in `range`; returns
// false, drawing nothing, when the frame lies outside it. Needs the textures built.
bool renderSceneStill(const ScenePart& part, uint32_t frame, SceneRange& range);

// The same for a scene already prepared in the engine's regions (masterCameraId and textureMap
// set), whose frame range is `range`.
bool renderPreparedStill(uint32_t frame, const SceneRange& range);
