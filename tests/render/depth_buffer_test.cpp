// The stamp schedule: no clear is ever needed, one row reset per frame.
#include "render/depth_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "render_fixture.h"

namespace render_test {
namespace {

using DepthBuffer = RenderTest;

TEST_F(DepthBuffer, InitFillsRowsWithFallingStampsAndLeavesFrameStamp) {
    frameStamp = 0x37000000;
    refillRow = 12;
    initDepthBuffer();
    EXPECT_EQ(refillRow, 199);
    EXPECT_EQ(frameStamp, 0x37000000u);
    for (int x : {0, 160, 319}) {
        EXPECT_EQ(cell(x, 0), 0xC9000000u);
        EXPECT_EQ(cell(x, 1), 0xC8000000u);
        EXPECT_EQ(cell(x, 100), 101u << 24);
        EXPECT_EQ(cell(x, 199), 0x02000000u);
    }
}

TEST_F(DepthBuffer, StepLowersStampResetsRowAndMovesRefillRow) {
    stepDepthBuffer();
    EXPECT_EQ(frameStamp, 0xC7000000u);
    EXPECT_EQ(refillRow, 198);
    for (int x = 0; x < 320; ++x) {
        ASSERT_EQ(cell(x, 199), resetCell);
    }
    EXPECT_EQ(cell(0, 198), 3u << 24);  // untouched
}

TEST_F(DepthBuffer, StampOneWrapsToTwoHundredAndResetsRowZero) {
    frameStamp = 0x01000000;
    refillRow = 0;
    stepDepthBuffer();
    EXPECT_EQ(frameStamp, 0xC8000000u);
    EXPECT_EQ(refillRow, 199);
    EXPECT_EQ(cell(0, 0), resetCell);
    EXPECT_EQ(cell(319, 0), resetCell);
}

TEST(RowStamp, FallsByOnePerRowAndWrapsFromOneToTwoHundred) {
    struct Case {
        uint32_t frameStamp;
        int32_t row;
        uint32_t stamp;
    };
    const Case cases[] = {
        {200u << 24, 0, 200}, {200u << 24, 199, 1}, {3u << 24, 5, 198}, {3u << 24, 6, 197},
        {3u << 24, 2, 1},     {3u << 24, 3, 200},   {1u << 24, 0, 1},   {1u << 24, 1, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowStamp(c.frameStamp, c.row), c.stamp << 24)
            << "S " << (c.frameStamp >> 24) << " row " << c.row;
    }
    // The rasterizer's per-row step gives the same sequence as the formula.
    uint32_t stepped = rowStamp(3u << 24, 0);
    for (int32_t row = 1; row < 200; ++row) {
        stepped = nextStamp(stepped);
        ASSERT_EQ(stepped, rowStamp(3u << 24, row)) << row;
    }
}

// Over two periods (200 frames each), at the start of every frame every cell is greater than
// anything the frame can write in its row, even where every earlier frame wrote its nearest
// possible value into every cell.
TEST_F(DepthBuffer, EveryFrameCanOverwriteWhatEarlierFramesLeft) {
    uint32_t* cells = depthBuffer();
    for (int frame = 0; frame < 401; ++frame) {
        for (int32_t y = 0; y < 200; ++y) {
            const uint32_t nearest = rowStamp(frameStamp, y);
            uint32_t* row = cells + y * 320;
            ASSERT_GT(*std::min_element(row, row + 320), nearest + 0xFFFFFF)
                << "frame " << frame << " row " << y;
            std::fill(row, row + 320, nearest);
        }
        stepDepthBuffer();
        if (frame == 199) {
            EXPECT_EQ(frameStamp, 200u << 24);
            EXPECT_EQ(refillRow, 199);
        }
    }
}

}  // namespace
}  // namespace render_test
