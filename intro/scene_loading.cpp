// The three scenes of the show, loading one into the scene engine, and a single still of it.
#include <cstring>

#include "core/show_state.h"
#include "intro/scene_player.h"
#include "intro/screen.h"
#include "render/depth_buffer.h"
#include "render/scene_frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"

// Ties each scene's embedded mesh and keyframer items to a frame rate, camera and texture map, and
// renders single stills. A still goes through loadScene, which prepares the engine and yields the
// frame range, then through renderPreparedStill, which draws only inside that range. The camera
// and texture map travel in globals, set before loading.
const SceneDescriptor sceneDescriptors[3] = {
    {EmbeddedItemId::scene1Mesh, EmbeddedItemId::scene1Keyframer, sceneFrameRates[0]},
    {EmbeddedItemId::scene2Mesh, EmbeddedItemId::scene2Keyframer, sceneFrameRates[1]},
    {EmbeddedItemId::scene3Mesh, EmbeddedItemId::scene3Keyframer, sceneFrameRates[2]},
};

const ScenePart sceneParts[3] = {
    {&sceneDescriptors[0], sceneMasterCameras[0], textureMapScene1},
    {&sceneDescriptors[1], sceneMasterCameras[1], textureMapScene2},
    {&sceneDescriptors[2], sceneMasterCameras[2], textureMapScene3},
};

SceneRange loadScene(const SceneDescriptor& scene) {
    // Payloads follow the 36-byte chunk header; the keyframer payload is the rest of its item.
    prepareScene(embeddedItem(scene.meshChunk) + mediaChunkHeaderSize,
                 embeddedItem(scene.keyframerChunk) + mediaChunkHeaderSize,
                 embeddedItemSize(scene.keyframerChunk) - mediaChunkHeaderSize);
    // Read only after prepareScene, as the range belongs to the prepared scene; frame 100 becomes
    // 6,553,600.
    return SceneRange{currentKeyframerData->startFrame << 16, currentKeyframerData->endFrame << 16};
}

bool renderPreparedStill(uint32_t frame, const SceneRange& range) {
    // The end is exclusive: endFixed itself is refused, before frameStamp or the buffers are
    // touched.
    if (frame < range.startFixed || frame >= range.endFixed) {
        return false;
    }
    frameStamp = initialFrameStamp;
    initDepthBuffer();
    std::memset(frameBuffer(), 0, screenBytes);
    runSceneFrame(frame);
    return true;
}

// range is filled in even when the result is false, and the camera and texture map stay set
// afterwards.
bool renderSceneStill(const ScenePart& part, uint32_t frame, SceneRange& range) {
    masterCameraId = part.masterCameraId;
    textureMap = part.textureMap;
    range = loadScene(*part.scene);
    return renderPreparedStill(frame, range);
}
