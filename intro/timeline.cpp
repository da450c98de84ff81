// The timeline: five parts, each timed from partStartTick.
#include "intro/timeline.h"

#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/scene_player.h"

void playTimeline() {
    playScenePart(sceneParts[0]);
    playEffectA();
    playScenePart(sceneParts[1]);
    playEffectB();
    playScenePart(sceneParts[2]);
}
