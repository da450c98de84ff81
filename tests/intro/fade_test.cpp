// The white fade-in: its level over time and the per-component arithmetic.
#include <gtest/gtest.h>

#include "intro/screen.h"

namespace {

// The expected values follow 254 - 2 * (ticks / 3): 378 ticks give 254 - 252 = 2. From 384 on the
// subtraction would go below zero, so the level has to stay at 0 however late the call comes.
TEST(FadeLevel, FallsByTwoEveryThreeTicksToZeroAt381) {
    const struct {
        uint32_t ticks;
        uint8_t level;
    } cases[] = {{0, 254}, {2, 254}, {3, 252}, {378, 2},    {380, 2},
                 {381, 0}, {383, 0}, {384, 0}, {100000, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(fadeLevel(c.ticks), c.level) << c.ticks << " ticks";
    }
}

TEST(FadeLevel, NeverRisesWithTime) {
    for (uint32_t t = 1; t < 400; ++t) {
        ASSERT_LE(fadeLevel(t), fadeLevel(t - 1)) << t;
    }
}

// Fading towards 64 instead of 63 is what makes the start fully white: for component 0 at level
// 254, 64 * 254 / 256 is 63.5, cut to 63.
TEST(FadeComponent, StartsWhiteAndEndsAtTheColour) {
    const struct {
        uint8_t component;
        uint8_t level;
        uint8_t dac;
    } cases[] = {
        {0, 254, 63}, {255, 254, 63}, {128, 254, 63},  // every component white at the start
        {255, 0, 63}, {4, 0, 1},      {0, 0, 0},       // its own colour at the end
        {0, 128, 32}, {128, 128, 48},                  // half way: c + (64 - c) / 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fadeComponent(c.component, c.level), c.dac)
            << int(c.component) << " at level " << int(c.level);
    }
}

TEST(FadeComponent, StaysASixBitValueAtEveryLevel) {
    // Even levels suffice, as fadeLevel falls in steps of two from 254.
    for (uint32_t level = 0; level <= 254; level += 2) {
        for (uint32_t component = 0; component < 256; ++component) {
            const uint8_t dac =
                fadeComponent(static_cast<uint8_t>(component), static_cast<uint8_t>(level));
            ASSERT_LE(dac, 63);
            ASSERT_GE(dac, component >> 2);
        }
    }
}

}  // namespace
