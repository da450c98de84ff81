// playScene: set-up, then clear, draw, overlay, fade, present and step the depth buffer per
// frame until the scene's last frame.
#include "intro/scene_player.h"

#include <cstring>

#include "intro/clock.h"
#include "intro/screen.h"
#include "intro/show_state.h"
#include "render/depth_buffer.h"
#include "scene/scene_object.h"

const SceneDescriptor sceneDescriptors[3] = {
    {EmbeddedItemId::scene1Mesh, EmbeddedItemId::scene1Keyframer, 400},
    {EmbeddedItemId::scene2Mesh, EmbeddedItemId::scene2Keyframer, 412},
    {EmbeddedItemId::scene3Mesh, EmbeddedItemId::scene3Keyframer, 510},
};

const ScenePart sceneParts[3] = {
    {&sceneDescriptors[0], 1, textureMapScene1},
    {&sceneDescriptors[1], 1, textureMapScene2},
    {&sceneDescriptors[2], 3, textureMapScene3},
};

SceneRange loadScene(const SceneDescriptor& scene) {
    // Payloads follow the 36-byte chunk header; the keyframer payload is the rest of its item.
    prepareScene(embeddedItem(scene.meshChunk) + mediaChunkHeaderSize,
                 embeddedItem(scene.keyframerChunk) + mediaChunkHeaderSize,
                 embeddedItemSize(scene.keyframerChunk) - mediaChunkHeaderSize);
    return SceneRange{currentKeyframerData->startFrame << 16, currentKeyframerData->endFrame << 16};
}

void playScene(const SceneDescriptor& scene) {
    const SceneRange range = loadScene(scene);
    for (;;) {
        clearFrameBuffer();
        const uint32_t frame =
            sceneFrameAt(tickCount - partStartTick(), scene.frameRate, range.startFixed);
        if (frame >= range.endFixed) {
            break;
        }
        runSceneFrame(frame);
        drawOverlay();
        fadeFromWhite(scenePalette(), 0, 256, fadeLevel(tickCount - partStartTick()));
        waitRetrace();
        presentFrame();
        stepDepthBuffer();
    }
    partStartTick() += sceneLength(range, scene.frameRate);
}

void playScenePart(const ScenePart& part) {
    masterCameraId = part.masterCameraId;
    textureMap = part.textureMap;
    playScene(*part.scene);
}

bool renderSceneStill(const ScenePart& part, uint32_t frame) {
    masterCameraId = part.masterCameraId;
    textureMap = part.textureMap;
    const SceneRange range = loadScene(*part.scene);
    if (frame < range.startFixed || frame >= range.endFixed) {
        return false;
    }
    initDepthBuffer();
    clearFrameBuffer();
    runSceneFrame(frame);
    return true;
}
