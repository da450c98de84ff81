// playEffectB: the fourth part of the show.
#include "intro/effect_b.h"
#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"
#include "intro/timeline.h"

void playEffectB() {
    // Its 240 colours run on into the overlay colours: 256 entries, entry 0 set once unfaded.
    const uint8_t* palette = embeddedItem(EmbeddedItemId::effectBPalette);
    uploadPalette(palette, 0, 256);
    buildWobbleTable(effectBWobbleShift);
    do {
        drawEffectBPicture(tickCount);
        drawOverlay();
        fadeFromWhite(palette + 3, 1, 255, fadeLevel(tickCount - partStartTick()));
        waitRetrace();
        presentFrame();
    } while (tickCount - partStartTick() < partLength::effectB);
    partStartTick() += partLength::effectB;
}
