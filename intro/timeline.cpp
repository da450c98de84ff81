// The timeline: five parts, each timed from partStartTick. A part that is not built yet plays
// as an empty part of its nominal length, so the show keeps the music's pace.
#include "intro/timeline.h"

#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/screen.h"
#include "intro/show_state.h"

namespace {

// Scene parts: ScenePalette from entry 0, all 256 faded.
void playScenePart(uint32_t cameraId, const uint8_t* materials, uint32_t length) {
    masterCameraId = cameraId;
    textureMap = materials;
    playEmptyPart(length, scenePalette(), 0, 256);
}

}  // namespace

void playEmptyPart(uint32_t length, const uint8_t* palette, uint8_t firstIndex, uint32_t count) {
    do {
        clearFrameBuffer();
        drawOverlay();
        fadeFromWhite(palette, firstIndex, count, fadeLevel(tickCount - partStartTick()));
        waitRetrace();
        presentFrame();
    } while (tickCount - partStartTick() < length);
    partStartTick() += length;
}

void playTimeline() {
    playScenePart(1, textureMapScene1, partLength::scene1);
    playEffectA();
    playScenePart(1, textureMapScene2, partLength::scene2);
    playEffectB();
    playScenePart(3, textureMapScene3, partLength::scene3);
}
