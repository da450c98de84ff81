// The 2D effects' maps, wobble tables and pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/table_regions.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/random.h"
#include "intro/screen.h"
#include "platform/math.h"
#include "tests/intro/tables_data_space.h"

namespace {

using tables_test::OwnDataSpace;

struct UV {
    int u;
    int v;
    bool operator==(const UV&) const = default;
};

UV entryAt(const uint32_t* map, uint32_t width, uint32_t x, uint32_t y) {
    const uint32_t entry = map[y * width + x];
    return {mapEntryU(entry), mapEntryV(entry)};
}

using EffectTables = tables_test::BuiltTablesSuite;

TEST_F(EffectTables, PolarMapAroundItsCentre) {
    struct Case {
        uint32_t x;
        uint32_t y;
        UV expected;
    };
    const Case cases[] = {
        {225, 140, {0, 0}},   {226, 140, {1, 64}},  {224, 140, {1, 192}},
        {225, 141, {1, 0}},   {225, 139, {1, 128}}, {226, 141, {1, 32}},
        {224, 141, {1, 224}}, {0, 0, {9, 169}},  // radius 265 wraps to 9
        {449, 279, {7, 41}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryAt(effectBMap(), effectBMapWidth, c.x, c.y), c.expected)
            << "(" << c.x << ", " << c.y << ")";
    }
}

// Every entry of the polar map by its formula, each angle computed on its own: the builder takes
// the left half's angles from their mirror columns.
TEST_F(EffectTables, PolarMapIsItsFormulaEverywhere) {
    const platform::Extended toSteps = 128 / platform::piExtended();
    for (int32_t y = 0; y < static_cast<int32_t>(effectBMapHeight); ++y) {
        for (int32_t x = 0; x < static_cast<int32_t>(effectBMapWidth); ++x) {
            const int32_t dx = x - 225, dy = y - 140;
            int32_t a = platform::roundToInt32(platform::atan2Extended(std::abs(dx), dy) * toSteps);
            if (dx < 0) {
                a = -a;
            }
            const UV expected{intSqrt(static_cast<uint32_t>(dx * dx + dy * dy)) & 0xFF, a & 0xFF};
            ASSERT_EQ(entryAt(effectBMap(), effectBMapWidth, x, y), expected)
                << "(" << x << ", " << y << ")";
        }
    }
}

TEST_F(EffectTables, LensMapCornersAndCentre) {
    struct Case {
        uint32_t x;
        uint32_t y;
        UV expected;
    };
    const Case cases[] = {{0, 0, {16, 26}}, {319, 199, {181, 35}}, {160, 100, {100, 160}}};
    for (const Case& c : cases) {
        EXPECT_EQ(entryAt(effectAMap(), effectAMapWidth, c.x, c.y), c.expected)
            << "(" << c.x << ", " << c.y << ")";
    }
}

TEST_F(EffectTables, EveryMapEntryNamesTexture1) {
    // The whole entry is the data-space offset of its texel in texture 1.
    const auto names = [](uint32_t entry) { return entry >> 16 == region::textures >> 16; };
    EXPECT_TRUE(std::all_of(effectAMap(), effectAMap() + screenBytes, names));
    EXPECT_TRUE(std::all_of(effectBMap(), effectBMap() + 450 * 280, names));
}

TEST_F(EffectTables, WobbleTablesOfBothEffects) {
    struct Case {
        int shift;
        int low;
        int high;
        int atQuarter;  // entry 64: sineTable[256] = 65535
    };
    const Case cases[] = {{effectAWobbleShift, -128, 127, 127}, {effectBWobbleShift, -32, 31, 31}};
    for (const Case& c : cases) {
        buildWobbleTable(c.shift);
        const int8_t* wobble = wobbleTable();
        const auto [low, high] = std::minmax_element(wobble, wobble + wobbleTableLength);
        EXPECT_EQ(*low, c.low);
        EXPECT_EQ(*high, c.high);
        EXPECT_EQ(wobble[64], c.atQuarter);
        EXPECT_EQ(wobble[192], c.low);
        // Five periods of 256 entries.
        EXPECT_TRUE(std::equal(wobble, wobble + 1024, wobble + 256));
    }
}

TEST_F(EffectTables, FrameValuesStayInRange) {
    for (uint32_t tick = 0; tick < 40000; tick += 7) {
        const EffectAFrame a = effectAFrame(tick);
        const EffectBFrame b = effectBFrame(tick);
        EXPECT_GE(a.phase, 255u);
        EXPECT_LE(a.phase, 1023u);
        EXPECT_GE(b.phase, 255u);
        EXPECT_LE(b.phase, 1023u);
        EXPECT_LE(b.turn, 127);
    }
    // At tick 0: sin 0 gives 64 for both scrolls and turn.
    EXPECT_EQ(effectAFrame(0).scroll, 64);
    EXPECT_EQ(effectBFrame(0).turn, 64);
    EXPECT_EQ(effectBFrame(0).scroll, 64);
    // Effect B at tick 0: s2 = sineTable[256] = 65535: (-3 x 131071) >> 9 floors to -768;
    // at tick 4096 s2 = sineTable[768] = -65535: -3 >> 9 floors to -1.
    EXPECT_EQ(effectBFrame(0).phase, 256u);
    EXPECT_EQ(effectBFrame(4096).phase, 1023u);
    // (t >> 3) runs the scroll on: 8 ticks later one more, the sine barely moved.
    EXPECT_EQ(effectAFrame(8).scroll, 65);
}

// Effect pixels from their defining formulas, one at a time.
uint8_t texel1(int u, int v) {
    return texture(1)[(v & 255) * 256 + (u & 255)];
}

uint8_t effectAPixel(uint32_t tick, int x, int y) {
    const int32_t* sine = sineTable();
    const int s1 = sine[(tick >> 4) % 1024];
    const int scroll = (((s1 + 65536) >> 10) + static_cast<int>(tick >> 3)) & 255;
    const int s2 = sine[((tick >> 4) + 306) % 1024];
    const int phase = ((-3 * (s2 + 65536)) >> 9) & 1023;
    const UV a = entryAt(effectAMap(), 320, x, y);
    const UV b = entryAt(effectBMap(), 450, x + 65, y + 40);
    const int8_t wobble = static_cast<int8_t>(sine[(4 * (phase + a.u)) % 1024] >> 9);
    return static_cast<uint8_t>(texel1(wobble + a.u, a.v + scroll) + texel1(b.u - scroll, b.v));
}

uint8_t effectBPixel(uint32_t tick, int x, int y) {
    const int32_t* sine = sineTable();
    const int turn = ((sine[(tick >> 3) % 1024] + 65536) >> 10) & 255;
    const int scroll = (turn + static_cast<int>(tick >> 3)) & 255;
    const int s2 = sine[((tick >> 3) + 256) % 1024];
    const int phase = ((-3 * (s2 + 65536)) >> 9) & 1023;
    const UV first = entryAt(effectBMap(), 450, x, y);
    const UV second = entryAt(effectBMap(), 450, x + 90, y + 50);
    const int column =
        static_cast<int8_t>(sine[(4 * (phase + ((first.u + scroll) & 255))) % 1024] >> 11);
    return static_cast<uint8_t>(texel1(column, first.v + turn) +
                                texel1(second.u - scroll, second.v - turn));
}

TEST_F(EffectTables, PicturesFollowTheirFormulas) {
    struct Case {
        const char* name;
        int shift;
        void (*draw)(uint32_t);
        uint8_t (*pixel)(uint32_t, int, int);
    };
    const Case cases[] = {{"A", effectAWobbleShift, drawEffectAPicture, effectAPixel},
                          {"B", effectBWobbleShift, drawEffectBPicture, effectBPixel}};
    for (const Case& c : cases) {
        buildWobbleTable(c.shift);
        for (uint32_t tick : {0u, 1234u, 12249u, 50000u, 0xFFFFFFF0u}) {
            std::memset(frameBuffer(), 0, screenBytes);
            c.draw(tick);
            int mismatches = 0;
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    mismatches += frameBuffer()[y * 320 + x] != c.pixel(tick, x, y);
                }
            }
            EXPECT_EQ(mismatches, 0) << "effect " << c.name << " at tick " << tick;
            // Two texture 1 values (68..91) add up to 136..182.
            const auto [low, high] =
                std::minmax_element(frameBuffer(), frameBuffer() + screenBytes);
            EXPECT_GE(*low, 136) << c.name;
            EXPECT_LE(*high, 182) << c.name;
        }
    }
}

// The fast loop against the plain one, over ticks that take every scroll and turn value and
// phases all round the wobble table.
TEST_F(EffectTables, FastPicturesMatchThePlainLoops) {
    struct Case {
        const char* name;
        int shift;
        void (*draw)(uint32_t);
        void (*reference)(uint32_t);
    };
    const Case cases[] = {
        {"A", effectAWobbleShift, drawEffectAPicture, drawEffectAPictureReference},
        {"B", effectBWobbleShift, drawEffectBPicture, drawEffectBPictureReference}};
    std::vector<uint8_t> expected(screenBytes);
    for (const Case& c : cases) {
        buildWobbleTable(c.shift);
        for (uint32_t tick = 5; tick < 45000; tick += 331) {
            std::memset(frameBuffer(), 0, screenBytes);
            c.reference(tick);
            std::copy(frameBuffer(), frameBuffer() + screenBytes, expected.begin());
            std::memset(frameBuffer(), 0, screenBytes);
            c.draw(tick);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), frameBuffer()))
                << "effect " << c.name << " at tick " << tick;
        }
    }
}

TEST_F(EffectTables, EffectBFirstLayerStaysInItsBand) {
    // Texture 1 cleared to 0 except outside the band of columns 0..31 and 224..255, where it
    // holds 1; the second layer is the polar map's own read, so the first layer's reads are
    // what remains after subtracting it.
    std::vector<uint8_t> saved(texture(1), texture(1) + mapBytes);
    for (uint32_t v = 0; v < 256; ++v) {
        for (uint32_t u = 0; u < 256; ++u) {
            texture(1)[v * 256 + u] = (u >= 32 && u < 224) ? 1 : 0;
        }
    }
    buildWobbleTable(effectBWobbleShift);
    for (uint32_t tick : {0u, 777u, 5000u, 9999u}) {
        drawEffectBPicture(tick);
        const EffectBFrame frame = effectBFrame(tick);
        int outside = 0;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const UV second = entryAt(effectBMap(), 450, x + 90, y + 50);
                const int secondValue = texel1(second.u - frame.scroll, second.v - frame.turn);
                outside += frameBuffer()[y * 320 + x] - secondValue;
            }
        }
        EXPECT_EQ(outside, 0) << "tick " << tick;
    }
    std::copy(saved.begin(), saved.end(), texture(1));
}

class Dissolve : public ::testing::Test {
  protected:
    Dissolve() {
        std::memset(frameBuffer(), 0x11, screenBytes);
        std::memset(noiseMap(), 255, mapBytes);
        std::memset(picture(), 0x22, screenBytes);
    }
    static uint8_t* picture() { return regionAt<uint8_t>(region::dissolvePicture); }
    static int changed() {
        return static_cast<int>(screenBytes -
                                std::count(frameBuffer(), frameBuffer() + screenBytes, 0x11));
    }
    OwnDataSpace space_;
};

TEST_F(Dissolve, ThresholdsAndTheTransparentValue) {
    noiseMap()[0] = 1;  // (0, 80)
    noiseMap()[5] = 2;  // (5, 80)
    struct Case {
        uint32_t elapsed;
        int drawn;
    };
    // Level = elapsed / 8: nothing below 1, (0, 80) from 8 ticks on, (5, 80) from 16.
    const Case cases[] = {{0, 0}, {7, 0}, {8, 1}, {15, 1}, {16, 2}};
    for (const Case& c : cases) {
        std::memset(frameBuffer(), 0x11, screenBytes);
        drawDissolve(c.elapsed);
        EXPECT_EQ(changed(), c.drawn) << "elapsed " << c.elapsed;
    }
    // Level 254 from 2,032 ticks on draws every threshold 1..254; 255 waits for level 255.
    std::memset(noiseMap(), 254, mapBytes);
    std::memset(frameBuffer(), 0x11, screenBytes);
    drawDissolve(2031);
    EXPECT_EQ(changed(), 0);
    drawDissolve(2032);
    EXPECT_EQ(changed(), 320 * 120);
    EXPECT_EQ(std::count(frameBuffer(), frameBuffer() + 80 * 320, 0x11), 80 * 320);
    // Values from 80h up (FFh is the transparent one) are never drawn.
    std::memset(frameBuffer(), 0x11, screenBytes);
    std::memset(noiseMap(), 1, mapBytes);
    for (uint8_t p : {0x80, 0xF0, 0xFF}) {
        std::memset(picture(), p, screenBytes);
        drawDissolve(0xFFFFFFFFu);
        EXPECT_EQ(changed(), 0) << int(p);
    }
    picture()[80 * 320 + 3] = 0x7F;
    drawDissolve(0xFFFFFFFFu);
    EXPECT_EQ(frameBuffer()[80 * 320 + 3], 0x7F);
}

TEST_F(Dissolve, WideRowsRunOnIntoTheNextNoiseRow) {
    // A 320-pixel row reads 320 thresholds from 256-byte rows: byte 256 of row 0 (the start
    // of NoiseMap row 1) is the threshold of both (256, 80) and (0, 81).
    noiseMap()[256] = 1;
    drawDissolve(8);
    EXPECT_EQ(changed(), 2);
    EXPECT_EQ(frameBuffer()[80 * 320 + 256], 0x22);
    EXPECT_EQ(frameBuffer()[81 * 320 + 0], 0x22);
}

}  // namespace
