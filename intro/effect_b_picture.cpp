// Effect B's picture: two polar layers around different centres, turning in opposite
// directions, the first one's column bent through the wobble table.
#include "core/sine_table.h"
#include "core/table_regions.h"
#include "intro/effect_b.h"
#include "intro/effect_maps.h"
#include "intro/screen.h"

EffectBFrame effectBFrame(uint32_t tick) {
    const int32_t* sine = sineTable();
    const uint32_t slow = tick >> 3;
    const int32_t s1 = sine[slow % sineTableLength];
    const int32_t s2 = sine[(slow + 256) % sineTableLength];
    const uint8_t turn = static_cast<uint8_t>((s1 + 65536) >> 10);
    return {turn, static_cast<uint8_t>(turn + slow), wobblePhase(s2)};
}

void drawEffectBPictureReference(uint32_t tick) {
    const EffectBFrame frame = effectBFrame(tick);
    const uint8_t* texels = texture(1);
    const int8_t* wobble = wobbleTable() + frame.phase;
    uint8_t* out = frameBuffer();
    for (uint32_t y = 0; y < screenHeight; ++y) {
        // Centres at screen (225, 140) and (135, 90).
        const uint32_t* first = effectBMap() + y * effectBMapWidth;
        const uint32_t* second = effectBMap() + (y + 50) * effectBMapWidth + 90;
        for (uint32_t x = 0; x < screenWidth; ++x) {
            const uint32_t a = first[x];
            const uint32_t b = second[x];
            // The column is the wobble value alone: a band around column 0.
            const uint8_t u1 =
                static_cast<uint8_t>(wobble[static_cast<uint8_t>(mapEntryU(a) + frame.scroll)]);
            const uint8_t v1 = static_cast<uint8_t>(mapEntryV(a) + frame.turn);
            const uint8_t u2 = static_cast<uint8_t>(mapEntryU(b) - frame.scroll);
            const uint8_t v2 = static_cast<uint8_t>(mapEntryV(b) - frame.turn);
            *out++ = static_cast<uint8_t>(texels[v1 * mapSide + u1] + texels[v2 * mapSide + u2]);
        }
    }
}
