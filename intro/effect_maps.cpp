// The lens and polar maps of the 2D effects, and their wobble table.
#include "intro/effect_maps.h"

#include "core/sine_table.h"
#include "intro/random.h"
#include "platform/math.h"

namespace {

uint32_t mapEntry(uint32_t u, uint32_t v) {
    return mapEntryTexture1 | ((v & 0xFFu) << 8) | (u & 0xFFu);
}

}  // namespace

void buildEffectBMap() {
    uint32_t* map = effectBMap();
    const platform::Extended toSteps = 128 / platform::piExtended();
    for (int32_t y = 0; y < static_cast<int32_t>(effectBMapHeight); ++y) {
        const int32_t dy = y - 140;
        for (int32_t x = 0; x < static_cast<int32_t>(effectBMapWidth); ++x) {
            const int32_t dx = x - 225;
            const uint32_t u = intSqrt(static_cast<uint32_t>(dx * dx + dy * dy));
            const platform::Extended angle = platform::atan2Extended(dx < 0 ? -dx : dx, dy);
            int32_t a = platform::roundToInt32(angle * toSteps);
            if (dx < 0) {
                a = -a;
            }
            *map++ = mapEntry(u, static_cast<uint32_t>(a));
        }
    }
}

void buildEffectAMap() {
    uint32_t* map = effectAMap();
    for (int32_t y = 0; y < static_cast<int32_t>(effectAMapHeight); ++y) {
        const int32_t dy = y - 100;
        for (int32_t x = 0; x < static_cast<int32_t>(effectAMapWidth); ++x) {
            const int32_t dx = x - 160;
            const int32_t r = intSqrt(static_cast<uint32_t>(dx * dx + dy * dy + 10000));
            const int32_t v = ((dx * r) >> 8) + 160;
            const int32_t u = ((dy * r) >> 8) + 100;
            *map++ = mapEntry(static_cast<uint32_t>(u), static_cast<uint32_t>(v));
        }
    }
}

void buildWobbleTable(int shift) {
    const int32_t* sine = sineTable();
    int8_t* wobble = wobbleTable();
    for (uint32_t k = 0; k < wobbleTableLength; ++k) {
        wobble[k] = static_cast<int8_t>(sine[(4 * k) % sineTableLength] >> shift);
    }
}
