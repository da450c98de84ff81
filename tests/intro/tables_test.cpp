// The start-up tables and textures: generator, square root, noise, fractal, blur, textures and
// their palette slices, checked against their known byte sequences and value ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/show_state.h"
#include "core/table_regions.h"
#include "data/embedded.h"
#include "intro/all_tables.h"
#include "intro/random.h"
#include "intro/textures.h"
#include "tests/intro/tables_data_space.h"

namespace {

using tables_test::OwnDataSpace;

std::vector<uint8_t> bytesAt(const uint8_t* start, size_t count) {
    return std::vector<uint8_t>(start, start + count);
}

// All tables built once for the whole suite; the tests only read them.
using BuiltTables = tables_test::BuiltTablesSuite;

TEST(SineTable, QuarterPointsAreExact) {
    OwnDataSpace space;
    buildSineTable();
    const int32_t* sine = sineTable();
    EXPECT_EQ(sine[0], 0);
    EXPECT_EQ(sine[256], 65535);
    EXPECT_EQ(sine[512], 0);
    EXPECT_EQ(sine[768], -65535);
    // 65535 x sin(pi / 512) = 402.11..; sin(pi / 6) x 65535 = 32767.5 rounds to even.
    EXPECT_EQ(sine[1], 402);
    EXPECT_EQ(sine[1023], -402);
}

TEST(NextRandom, StepsFromGivenSeeds) {
    struct Case {
        uint16_t seed;
        uint16_t expected;
    };
    const Case cases[] = {
        {1, 149},        // a = 2, p = 150
        {65535, 40049},  // a wraps to 0 and becomes 534: p = 40050
        {9611, 65529},   // a = 9612, p = 720900: lo 4 < hi 11, so r wraps modulo 65537
        {65534, 65386},  // a = 65535
        {0, 74},         // a = 1
    };
    for (const Case& c : cases) {
        randomSeed = c.seed;
        EXPECT_EQ(nextRandom(), c.expected) << "seed " << c.seed;
        EXPECT_EQ(randomSeed, c.expected);
    }
}

TEST(NextRandom, FirstGridBytesFromTheLoadValue) {
    randomSeed = 1;
    const uint8_t expected[] = {18, 126, 251, 147, 58, 30, 235, 32};
    for (uint8_t byte : expected) {
        EXPECT_EQ(static_cast<uint8_t>(nextRandom() >> 3), byte);
    }
}

TEST(IntSqrt, FourNewtonStepsExactly) {
    struct Case {
        uint32_t x;
        uint16_t expected;
    };
    // 3, 8, 48 and 65535 oscillate: three or five steps would give another value.
    const Case cases[] = {{0, 0},       {1, 1},       {2, 1},       {3, 1},
                          {8, 2},       {48, 7},      {10000, 100}, {45600, 213},
                          {65535, 255}, {65536, 256}, {70225, 265}, {131071, 362}};
    for (const Case& c : cases) {
        EXPECT_EQ(intSqrt(c.x), c.expected) << "x = " << c.x;
    }
}

TEST(BlurPass, WeightsAndZeroBorder) {
    std::vector<uint8_t> source(mapBytes, 0);
    std::vector<uint8_t> destination(mapBytes, 0xEE);
    source[10 * 256 + 10] = 255;
    blurPass(source.data(), destination.data());
    EXPECT_EQ(destination[10 * 256 + 10], 63);  // 4 x 255 / 16
    EXPECT_EQ(destination[10 * 256 + 11], 31);  // 2 x 255 / 16
    EXPECT_EQ(destination[9 * 256 + 10], 31);
    EXPECT_EQ(destination[11 * 256 + 11], 15);  // 255 / 16
    EXPECT_EQ(destination[12 * 256 + 10], 0);
    EXPECT_EQ(std::count(destination.begin(), destination.end(), 0), 65536 - 9);

    // No wrap-around: a full source keeps a zero border and a full inside.
    std::fill(source.begin(), source.end(), 255);
    blurPass(source.data(), destination.data());
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(destination[i], 0);
        EXPECT_EQ(destination[255 * 256 + i], 0);
        EXPECT_EQ(destination[i * 256], 0);
        EXPECT_EQ(destination[i * 256 + 255], 0);
    }
    EXPECT_EQ(destination[1 * 256 + 1], 255);
    EXPECT_EQ(destination[254 * 256 + 254], 255);
}

TEST_F(BuiltTables, FirstBytesOfEveryMap) {
    struct Case {
        const char* name;
        const uint8_t* row;
        std::array<uint8_t, 8> expected;
    };
    const Case cases[] = {
        {"NoiseMap", noiseMap(), {0xC3, 0xB7, 0xAB, 0xA0, 0x94, 0x88, 0x7D, 0x71}},
        {"FractalMap", fractalMap(), {0xC1, 0xA2, 0x8E, 0x7E, 0x73, 0x60, 0x5E, 0x56}},
        {"texture 1", texture(1), {0x58, 0x54, 0x51, 0x4F, 0x4E, 0x4C, 0x4B, 0x4A}},
        {"texture 2", texture(2), {0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60}},
        {"texture 3", texture(3), {0x9D, 0x85, 0x80, 0x8B, 0x93, 0x9F, 0x9F, 0x9E}},
        {"texture 4", texture(4), {0x38, 0x34, 0x31, 0x2F, 0x2E, 0x2C, 0x2B, 0x2A}},
        {"texture 5", texture(5), {0x04, 0x06, 0x0A, 0x0E, 0x11, 0x14, 0x15, 0x16}},
        {"texture 2, row 128 from 120",
         texture(2) + 128 * 256 + 120,
         {0x71, 0x71, 0x72, 0x73, 0x75, 0x75, 0x74, 0x74}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytesAt(c.row, 8), std::vector<uint8_t>(c.expected.begin(), c.expected.end()))
            << c.name;
    }
}

TEST_F(BuiltTables, ValueRanges) {
    struct Case {
        const char* name;
        const uint8_t* map;
        uint8_t low;
        uint8_t high;
    };
    // The ranges that the fixed seed gives, inside each texture's palette slice.
    const Case cases[] = {
        {"NoiseMap", noiseMap(), 1, 254},    {"FractalMap", fractalMap(), 35, 223},
        {"texture 1", texture(1), 68, 91},   {"texture 2", texture(2), 96, 121},
        {"texture 3", texture(3), 128, 159}, {"texture 4", texture(4), 36, 59},
        {"texture 5", texture(5), 0, 23},
    };
    for (const Case& c : cases) {
        const auto [low, high] = std::minmax_element(c.map, c.map + mapBytes);
        EXPECT_EQ(*low, c.low) << c.name;
        EXPECT_EQ(*high, c.high) << c.name;
    }
}

TEST_F(BuiltTables, NoiseMapIsPeriodicAcrossItsGridLines) {
    // Rows 16t and columns 16m are grid values: the bilinear steps between neighbours stay
    // small, also across the wrap from row 255 to row 0 and column 255 to column 0.
    const uint8_t* noise = noiseMap();
    int worst = 0;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const int here = noise[y * 256 + x];
            worst = std::max(worst, std::abs(here - noise[y * 256 + (x + 1) % 256]));
            worst = std::max(worst, std::abs(here - noise[((y + 1) % 256) * 256 + x]));
        }
    }
    EXPECT_LE(worst, 16);
}

TEST_F(BuiltTables, PaletteSlicesGoToTheirTextures) {
    struct Case {
        uint32_t block;  // 0-based
        uint32_t firstEntry;
    };
    const Case cases[] = {{0, 0}, {1, 32}, {2, 64}, {4, 96}, {5, 128}};
    ASSERT_EQ(embeddedItemSize(EmbeddedItemId::paletteSlices), 6u * 96);
    const uint8_t* slices = embeddedItem(EmbeddedItemId::paletteSlices);
    for (const Case& c : cases) {
        EXPECT_EQ(bytesAt(scenePalette() + c.firstEntry * 3, 96),
                  bytesAt(slices + c.block * 96, 96))
            << "block " << c.block + 1;
    }
    EXPECT_EQ(bytesAt(scenePalette() + 160 * 3, 80 * 3),
              std::vector<uint8_t>(240, BuiltTables::paletteSentinel));
}

TEST_F(BuiltTables, GeneratorRunsOnThroughTexture2) {
    // Step 1 draws 256 values and texture 2 another 65,536: the state after both.
    randomSeed = 1;
    for (int i = 0; i < 256 + 65536; ++i) {
        nextRandom();
    }
    const uint16_t expected = randomSeed;
    OwnDataSpace other;
    buildAllTables();
    EXPECT_EQ(randomSeed, expected);
}

}  // namespace
