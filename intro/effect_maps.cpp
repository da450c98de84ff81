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
    const auto angleSteps = [&](int32_t dx, int32_t dy) {
        return platform::roundToInt32(platform::atan2Extended(dx, dy) * toSteps);
    };
    // An entry of the same radius whose angle is base - a for the angle a of `entry`.
    const auto turned = [](uint32_t entry, uint32_t base) {
        return (entry & ~0xFF00u) | (((base - (entry >> 8)) & 0xFF) << 8);
    };
    constexpr int32_t centreX = 225;
    constexpr int32_t centreY = 140;
    for (int32_t y = 0; y < static_cast<int32_t>(effectBMapHeight); ++y) {
        const int32_t dy = y - centreY;
        uint32_t* row = map + y * effectBMapWidth;
        // The angle of (dx, dy) for dx >= 0. Below the centre it is pi less that of (dx, -dy)
        // in the row above it: 128 - a steps (no angle of this map lies near enough to a half
        // step for the two roundings to differ; the tests check every entry).
        for (int32_t dx = 0; dx < centreX; ++dx) {
            row[centreX + dx] =
                dy > 0 ? turned(row[centreX + dx - 2 * dy * static_cast<int32_t>(effectBMapWidth)],
                                128)
                       : mapEntry(intSqrt(static_cast<uint32_t>(dx * dx + dy * dy)),
                                  static_cast<uint32_t>(angleSteps(dx, dy)));
        }
        // Columns 1..224 mirror columns 449..226, the angle negated (atan2 is taken of |dx|);
        // column 0 (dx = -225) has no mirror.
        for (int32_t x = 1; x < centreX; ++x) {
            row[x] = turned(row[2 * centreX - x], 0);
        }
        const uint32_t u = intSqrt(static_cast<uint32_t>(centreX * centreX + dy * dy));
        row[0] = mapEntry(u, static_cast<uint32_t>(-angleSteps(centreX, dy)));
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
