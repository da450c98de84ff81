// The rasterizer: coverage rules, gradients, texture wrap and the depth test.
#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "render_fixture.h"

namespace render_test {
namespace {

using Rasterizer = RenderTest;

// The columns a triangle covers in each of its rows, read back from FrameBuffer.
std::vector<std::pair<int, int>> coveredSpans(const Rasterizer& test, int firstRow, int lastRow);

struct CoverageCase {
    const char* name;
    ScreenVertex a, b, c;
    int firstRow;
    std::vector<std::pair<int, int>> spans;  // first and last column of each row from firstRow
};

TEST_F(Rasterizer, CoversRowsAndColumnsAsTheEdgeWalkersGive) {
    const CoverageCase cases[] = {
        // A.y = B.y: no upper part, the lower part starts with the walkers at A and B.
        {"horizontal top edge",
         at(0, 0),
         at(4, 0),
         at(0, 4),
         0,
         {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        // B.y = C.y: the bottom row is drawn once, from the long edge's end to B.
        {"horizontal bottom edge",
         at(2, 0),
         at(0, 4),
         at(4, 4),
         0,
         {{2, 2}, {1, 2}, {1, 3}, {0, 3}, {0, 4}}},
        // Truncated slopes: the long edge lags behind and misses C's column on the last row.
        {"general",
         at(0, 0),
         at(6, 2),
         at(2, 6),
         0,
         {{0, 0}, {0, 3}, {0, 6}, {0, 5}, {1, 4}, {1, 3}, {1, 2}}},
        // All rows equal: the sort reverses the input, the row runs from the third input
        // corner to the second and the first is not considered.
        {"three equal rows", at(1, 3), at(5, 3), at(9, 3), 3, {{5, 9}}},
        {"one pixel", at(7, 7), at(7, 7), at(7, 7), 7, {{7, 7}}},
        {"window corner", at(318, 198), at(318, 197), at(317, 198), 197, {{318, 318}, {317, 318}}},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearFrame();
        initDepthBuffer();
        fillPage(1, 1);
        drawTriangle(c.a, c.b, c.c, page(1));
        const int lastRow = c.firstRow + static_cast<int>(c.spans.size()) - 1;
        EXPECT_EQ(coveredSpans(*this, c.firstRow, lastRow), c.spans);
        int total = 0;
        for (uint8_t p : frame()) {
            total += p;
        }
        int expected = 0;
        for (const auto& [first, last] : c.spans) {
            expected += last - first + 1;
        }
        EXPECT_EQ(total, expected) << "pixels outside the expected rows";
    }
}

std::vector<std::pair<int, int>> coveredSpans(const Rasterizer& test, int firstRow, int lastRow) {
    std::vector<std::pair<int, int>> spans;
    for (int y = firstRow; y <= lastRow; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 320; ++x) {
            if (test.pixel(x, y) != 0) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        spans.emplace_back(first, last);
    }
    return spans;
}

TEST_F(Rasterizer, SharedEdgeAtEqualDepthStaysWithTheTriangleDrawnFirst) {
    fillPage(1, 1);
    fillPage(2, 2);
    const ScreenVertex a = at(0, 0), b = at(20, 0), c = at(0, 20), d = at(20, 20);
    // Each triangle alone, to find the pixels that both cover.
    drawTriangle(a, b, c, page(1));
    const std::vector<uint8_t> first = frame();
    clearFrame();
    initDepthBuffer();
    drawTriangle(b, d, c, page(2));
    const std::vector<uint8_t> second = frame();
    clearFrame();
    initDepthBuffer();

    drawTriangle(a, b, c, page(1));
    drawTriangle(b, d, c, page(2));
    const std::vector<uint8_t> both = frame();
    int shared = 0;
    for (int i = 0; i < 64000; ++i) {
        if (first[i] != 0 && second[i] != 0) {
            ++shared;
            ASSERT_EQ(both[i], 1) << "pixel " << i % 320 << "," << i / 320;
        }
    }
    EXPECT_GT(shared, 20);
}

TEST_F(Rasterizer, ZeroWidthAtTheMiddleRowGivesConstantValuesAlongEveryRow) {
    fillPageWithColumn(1);
    // The width at B's row is 10 x 1 / 3 + 0 - 3 = 0, yet row 3 is two pixels wide.
    drawTriangle(at(0, 0, 9000, 0), at(3, 1, 20000, 40 << 16), at(10, 3, 30000, 200 << 16),
                 page(1));
    EXPECT_NE(pixel(9, 3), 0);
    EXPECT_EQ(pixel(9, 3), pixel(10, 3));
    EXPECT_EQ(cell(9, 3), cell(10, 3));
}

TEST_F(Rasterizer, GradientsAreMeasuredOnceAcrossTheWidestRow) {
    fillPageWithColumn(1);
    // u runs 0..160 texels over the 16 pixels of B's row: 10 texels per pixel on every row.
    drawTriangle(at(0, 0, 10000, 0), at(16, 8, 10000, 160 << 16), at(0, 16, 10000, 0), page(1));
    for (int y : {2, 8, 13}) {
        int steps = 0;
        const uint32_t untouched = static_cast<uint32_t>(201 - y) << 24;
        for (int x = 0; x < 16 && cell(x + 1, y) != untouched; ++x, ++steps) {
            ASSERT_EQ(pixel(x + 1, y), (pixel(x, y) + 10) & 255) << x << "," << y;
        }
        EXPECT_GE(steps, 3) << y;
    }
}

TEST_F(Rasterizer, TextureCoordinatesWrapAroundThePage) {
    struct Case {
        float coordinate;
        uint8_t texel;
    };
    const Case cases[] = {{0.0f, 0},   {1.0f, 0},  {-0.25f, 192},     {0.5f, 128},
                          {1.25f, 64}, {-1.0f, 0}, {3.99609375f, 255}};
    fillPageWithColumn(1);
    fillPageWithRow(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coordinate);
        ViewVertex vertex{};
        vertex.depth = 20.0f;
        vertex.u = c.coordinate;
        vertex.v = c.coordinate;
        const ScreenVertex s = toScreenVertex(vertex);
        initDepthBuffer();
        drawTriangle(at(10, 10, s.z, s.u, s.v), at(14, 10, s.z, s.u, s.v),
                     at(10, 14, s.z, s.u, s.v), page(1));
        EXPECT_EQ(pixel(11, 11), c.texel);
        initDepthBuffer();
        drawTriangle(at(10, 10, s.z, s.u, s.v), at(14, 10, s.z, s.u, s.v),
                     at(10, 14, s.z, s.u, s.v), page(2));
        EXPECT_EQ(pixel(11, 11), c.texel);
    }
}

TEST(ScreenVertexConversion, RoundsToNearestEvenAndScales) {
    struct Case {
        float c1, c0, depth, u;
        ScreenVertex expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 16.0f, 0.0f, {159, 99, 8000, 0, 0}},
        {159.0f, 99.0f, 16.0f, 1.0f, {318, 198, 8000, 1 << 24, 0}},
        {-159.0f, -99.0f, 16.0f, -0.25f, {0, 0, 8000, -(1 << 22), 0}},
        // Halves go to the even neighbour: x 500 gives 8062.5 and 8187.5, x 2^24 gives 0.5, 1.5.
        {0.5f, 1.5f, 16.125f, 0x1p-25f, {159, 101, 8062, 0, 0}},
        {-0.5f, -1.5f, 16.375f, 0x3p-25f, {159, 97, 8188, 2, 0}},
        {2.5f, -2.5f, 33554.0f, -0x1p-25f, {161, 97, 16777000, 0, 0}},
        {0.49f, 0.51f, 16.0f, 0.0f, {159, 100, 8000, 0, 0}},
    };
    for (const Case& c : cases) {
        ViewVertex vertex{};
        vertex.c0 = c.c0;
        vertex.c1 = c.c1;
        vertex.depth = c.depth;
        vertex.u = c.u;
        const ScreenVertex s = toScreenVertex(vertex);
        EXPECT_EQ(s.x, c.expected.x) << c.c1;
        EXPECT_EQ(s.y, c.expected.y) << c.c0;
        EXPECT_EQ(s.z, c.expected.z) << c.depth;
        EXPECT_EQ(s.u, c.expected.u) << c.u;
    }
}

TEST_F(Rasterizer, EqualDepthIsNotDrawnButTheNextFramePasses) {
    fillPage(1, 1);
    fillPage(2, 2);
    const ScreenVertex a = at(0, 0, 0xFFFFFF), b = at(30, 5, 0xFFFFFF), c = at(5, 30, 0xFFFFFF);
    drawTriangle(a, b, c, page(1));
    drawTriangle(a, b, c, page(2));
    EXPECT_EQ(pixel(5, 5), 1);

    // The farthest value of the next frame still beats the nearest of this one.
    const ScreenVertex na = at(0, 0, 8000), nb = at(30, 5, 8000), nc = at(5, 30, 8000);
    drawTriangle(na, nb, nc, page(1));
    stepDepthBuffer();
    drawTriangle(a, b, c, page(2));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_NE(pixel(x, y), 1) << x << "," << y;
        }
    }
}

// The whole window drawn once per frame, alternately at the near and the far limit, through
// the frames around the wrap of the frame stamp from 1 to 200: every pixel of every frame is
// drawn.
TEST_F(Rasterizer, WholeWindowIsDrawnEveryFrameThroughTheStampWrap) {
    fillPage(1, 1);
    fillPage(2, 2);
    for (int frameNumber = 0; frameNumber < 170; ++frameNumber) {
        stepDepthBuffer();
    }
    for (int frameNumber = 170; frameNumber < 210; ++frameNumber) {
        const uint8_t t = static_cast<uint8_t>(1 + frameNumber % 2);
        const int32_t z = frameNumber % 3 == 0 ? 8000 : 0xFFFFFF;
        drawTriangle(at(0, 0, z), at(318, 0, z), at(0, 198, z), page(t));
        drawTriangle(at(318, 0, z), at(318, 198, z), at(0, 198, z), page(t));
        for (int y = 0; y < 199; ++y) {
            const uint8_t* row = &space_[region::frameBuffer + y * 320];
            ASSERT_EQ(std::count(row, row + 319, t), 319)
                << "frame " << frameNumber << " row " << y;
        }
        stepDepthBuffer();
    }
}

// drawSpan against the plain indexed loop, over random rows, walkers, gradients and stored
// cells, including gradients that wrap the texture and values that cross stamps.
TEST_F(Rasterizer, SpanLoopMatchesTheReferenceLoop) {
    std::mt19937 random(1997);
    for (int i = 0; i < 0x10000; ++i) {
        page(3)[i] = static_cast<uint8_t>(random());
    }
    auto any = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    for (int trial = 0; trial < 300; ++trial) {
        const uint32_t row = static_cast<uint32_t>(any(0, 198));
        EdgeWalker longSide{any(0, 318) << 16 | any(0, 0xFFFF), any(-(1 << 26), 1 << 26),
                            any(-(1 << 26), 1 << 26), any(0, 0xFFFFFF)};
        EdgeWalker shortSide{any(0, 318) << 16 | any(0, 0xFFFF), any(-(1 << 26), 1 << 26),
                             any(-(1 << 26), 1 << 26), any(0, 0xFFFFFF)};
        const SpanGradients gradients{any(-(1 << 22), 1 << 22), any(-(1 << 22), 1 << 22),
                                      any(-200000, 200000)};
        const uint32_t stamp = static_cast<uint32_t>(any(1, 200)) << 24;
        for (int x = 0; x < 320; ++x) {
            depthBuffer()[row * 320 + x] = static_cast<uint32_t>(random());
        }
        const std::vector<uint32_t> cells(depthBuffer(), depthBuffer() + 64000);
        const std::vector<uint8_t> pixels = frame();

        drawSpanReference(row * 320, longSide, shortSide, gradients, stamp, page(3));
        const std::vector<uint32_t> expectedCells(depthBuffer(), depthBuffer() + 64000);
        const std::vector<uint8_t> expectedPixels = frame();
        std::copy(cells.begin(), cells.end(), depthBuffer());
        std::copy(pixels.begin(), pixels.end(), space_.begin() + region::frameBuffer);

        drawSpan(row * 320, longSide, shortSide, gradients, stamp, page(3));
        ASSERT_EQ(std::vector<uint32_t>(depthBuffer(), depthBuffer() + 64000), expectedCells)
            << trial;
        ASSERT_EQ(frame(), expectedPixels) << trial;
    }
}

}  // namespace
}  // namespace render_test
