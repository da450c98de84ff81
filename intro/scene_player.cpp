// playScene: set-up, then clear, draw, overlay, fade, present and step the depth buffer per
// frame until the scene's last frame.
#include "intro/scene_player.h"

#include "core/show_state.h"
#include "intro/clock.h"
#include "intro/screen.h"
#include "render/depth_buffer.h"
#include "render/scene_frame.h"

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
