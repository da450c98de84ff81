// The timeline: five parts, each timed from partStartTick. A part that is not built yet plays
// as an empty part of its nominal length, so the show keeps the music's pace.
#include "intro/timeline.h"

#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/scene_player.h"
#include "intro/screen.h"

namespace {

// A scene part; without its scene data, a cleared part of its nominal length, ScenePalette
// from entry 0, all 256 faded.
void playSceneOrEmptyPart(int scene, uint32_t length) {
    if (sceneDataPresent(*sceneParts[scene - 1].scene)) {
        playScenePart(sceneParts[scene - 1]);
    } else {
        playEmptyPart(length, scenePalette(), 0, 256);
    }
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
    playSceneOrEmptyPart(1, partLength::scene1);
    playEffectA();
    playSceneOrEmptyPart(2, partLength::scene2);
    playEffectB();
    playSceneOrEmptyPart(3, partLength::scene3);
}
