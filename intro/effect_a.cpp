// playEffectA: the second part of the show.
#include "intro/effect_a.h"
#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"
#include "intro/timeline.h"

void playEffectA() {
    buildWobbleTable(effectAWobbleShift);
    // The stored colours go to entries 1..255; entry 0 keeps what the previous part set.
    const uint8_t* palette = embeddedItem(EmbeddedItemId::effectAPalette);
    do {
        drawEffectAPicture(tickCount);
        drawOverlay();
        drawDissolve(tickCount - partStartTick());
        fadeFromWhite(palette, 1, 255, fadeLevel(tickCount - partStartTick()));
        waitRetrace();
        presentFrame();
    } while (tickCount - partStartTick() < partLength::effectA);
    partStartTick() += partLength::effectA;
}
