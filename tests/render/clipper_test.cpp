// The clipper: near plane in camera space, window edges on the screen, the case table.
#include "render/clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "render/transform.h"
#include "render/working_set.h"
#include "render_fixture.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace render_test {
namespace {

struct Corner {
    float c0, c1, depth, u, v;
};

class Clipper : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        // At depth 100 these scales leave integer coordinates unchanged by the projection.
        projScaleH = 100.0f;
        projScaleV = 100.0f;
    }

    // Camera-space vertices into viewVertices, then the faces through the clipper.
    void clip(const std::vector<Corner>& corners, const std::vector<MeshFace>& faces) {
        for (size_t i = 0; i < corners.size(); ++i) {
            ViewVertex& v = viewVertices()[i];
            v = ViewVertex{corners[i].c0, corners[i].c1, corners[i].depth,
                           corners[i].u,  corners[i].v,  {0, 0, 0}};
        }
        clipFaceRecords(faces.data(), static_cast<uint32_t>(faces.size()),
                        static_cast<uint32_t>(corners.size()));
    }
    uint32_t count() const { return renderWork().clippedFaceCount; }
    uint32_t total() const { return renderWork().vertexTotal; }
    const ClipFace& result(uint32_t i) const { return faceListA()[i]; }
    const ViewVertex& vertex(int32_t i) const { return viewVertices()[i]; }
    void expectTriangles(const int32_t (&expected)[2][3]) const {
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(std::vector<int32_t>(result(i).index, result(i).index + 3),
                      std::vector<int32_t>(expected[i], expected[i] + 3))
                << "triangle " << i;
        }
    }
};

MeshFace face(int32_t a, int32_t b, int32_t c, int32_t material = 3, int32_t flags = 0x2005) {
    return MeshFace{a, b, c, material, flags, {0, 0, 0}};
}

TEST(ClipPlaneSide, SignBitDecides) {
    EXPECT_FALSE(outsidePlane(+0.0f));
    EXPECT_TRUE(outsidePlane(-0.0f));
    EXPECT_FALSE(outsidePlane(1e-30f));
    EXPECT_TRUE(outsidePlane(-1e-30f));
    EXPECT_TRUE(outsidePlane(-INFINITY));
}

TEST_F(Clipper, TriangleWhollyInsidePassesUnchanged) {
    clip({{-10, -20, 100, 0.25f, 0.5f}, {30, 40, 120, 1.5f, -2}, {99, 159, 100, 0, 0}},
         {face(2, 0, 1, 4, 0x407)});
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(total(), 3u);
    EXPECT_EQ(result(0).index[0], 2);
    EXPECT_EQ(result(0).index[1], 0);
    EXPECT_EQ(result(0).index[2], 1);
    EXPECT_EQ(result(0).material, 4);
    EXPECT_EQ(result(0).faceFlags, 0x407);
    // Projected in place, texture coordinates untouched.
    EXPECT_EQ(vertex(1).c1, 40.0f * 100.0f / 120.0f);
    EXPECT_EQ(vertex(1).u, 1.5f);
}

TEST_F(Clipper, TriangleWhollyBeyondOnePlaneDisappears) {
    struct Case {
        const char* plane;
        std::vector<Corner> corners;
    };
    const Case cases[] = {
        {"near", {{0, 0, 15.9f, 0, 0}, {10, 0, 1, 0, 0}, {0, 10, -50, 0, 0}}},
        {"left", {{0, -160, 100, 0, 0}, {10, -400, 100, 0, 0}, {-10, -170, 100, 0, 0}}},
        {"right", {{0, 160, 100, 0, 0}, {10, 400, 100, 0, 0}, {-10, 170, 100, 0, 0}}},
        {"top", {{-100, 0, 100, 0, 0}, {-300, 10, 100, 0, 0}, {-120, -10, 100, 0, 0}}},
        {"bottom", {{100, 0, 100, 0, 0}, {300, 10, 100, 0, 0}, {120, -10, 100, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plane);
        clip(c.corners, {face(0, 1, 2)});
        EXPECT_EQ(count(), 0u);
        EXPECT_EQ(total(), 3u);
    }
    // An object whose every face is clipped away draws nothing.
    clearFrame();
    drawFaces();
    for (uint8_t p : frame()) {
        ASSERT_EQ(p, 0);
    }
}

TEST_F(Clipper, CornerExactlyOnAPlaneIsInside) {
    // Depth exactly 16 and c1 exactly -159 give distances of +0.0.
    clip({{0, 0, 16, 0, 0}, {0, 10, 100, 0, 0}, {10, 0, 100, 0, 0}}, {face(0, 1, 2)});
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(total(), 3u);
    clip({{0, -159, 100, 0, 0}, {0, 10, 100, 0, 0}, {99, 0, 100, 0, 0}}, {face(0, 1, 2)});
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(total(), 3u);
}

// Twice the signed screen area of triangle (a, b, c), in (c1, c0).
double signedArea(const ViewVertex& a, const ViewVertex& b, const ViewVertex& c) {
    return (double{b.c1} - a.c1) * (double{c.c0} - a.c0) -
           (double{c.c1} - a.c1) * (double{b.c0} - a.c0);
}

// A plain polygon cut by one window edge, the reference for the case table's pieces.
using Point = std::pair<double, double>;  // (c1, c0)

std::vector<Point> clipPolygon(const std::vector<Point>& polygon, int plane) {
    auto distance = [&](const Point& p) {
        const double value = clipPlanes[plane].component == componentC1 ? p.first : p.second;
        return double{clipPlanes[plane].sign} * value + clipPlanes[plane].offset;
    };
    std::vector<Point> out;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point& a = polygon[i];
        const Point& b = polygon[(i + 1) % polygon.size()];
        const double da = distance(a), db = distance(b);
        if (da >= 0) {
            out.push_back(a);
        }
        if ((da >= 0) != (db >= 0)) {
            const double t = da / (da - db);
            out.emplace_back(a.first + (b.first - a.first) * t,
                             a.second + (b.second - a.second) * t);
        }
    }
    return out;
}

// Twice the signed area, in the sense of signedArea.
double polygonArea(const std::vector<Point>& polygon) {
    double area = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const auto& [x0, y0] = polygon[i];
        const auto& [x1, y1] = polygon[(i + 1) % polygon.size()];
        area += x0 * y1 - x1 * y0;
    }
    return area;
}

// Every window edge and every outcode that cuts: the number of triangles, the two appended
// vertices exactly on the plane, the turning sense and the area of what is left.
TEST_F(Clipper, CutTrianglesFollowTheCaseTable) {
    const char* names[] = {"near", "left", "right", "top", "bottom"};
    for (int plane = 1; plane < 5; ++plane) {
        for (uint32_t outcode = 1; outcode <= 6; ++outcode) {
            SCOPED_TRACE(std::string(names[plane]) + " outcode " + std::to_string(outcode));
            std::vector<Corner> corners = {
                {-50, -50, 100, 0, 0}, {-50, 50, 100, 1, 0}, {50, 10, 100, 0, 1}};
            for (int k = 0; k < 3; ++k) {
                if (outcode & (1u << k)) {
                    float& value =
                        clipPlanes[plane].component == componentC1 ? corners[k].c1 : corners[k].c0;
                    value = -clipPlanes[plane].sign * (300.0f + 40.0f * k);
                }
            }
            clip(corners, {face(0, 1, 2)});
            const std::vector<ViewVertex> input = {vertex(0), vertex(1), vertex(2)};
            const uint32_t outside = (outcode & 1) + (outcode >> 1 & 1) + (outcode >> 2 & 1);
            ASSERT_EQ(count(), outside == 1 ? 2u : 1u);
            ASSERT_EQ(total(), 5u);
            for (int32_t n : {3, 4}) {
                const float value =
                    clipPlanes[plane].component == componentC1 ? vertex(n).c1 : vertex(n).c0;
                EXPECT_EQ(value, clipPlanes[plane].onPlane);
            }
            const double inputArea = signedArea(input[0], input[1], input[2]);
            double area = 0;
            for (uint32_t i = 0; i < count(); ++i) {
                const ClipFace& f = result(i);
                const double a =
                    signedArea(vertex(f.index[0]), vertex(f.index[1]), vertex(f.index[2]));
                EXPECT_GT(a * inputArea, 0) << "triangle " << i << " turns the other way";
                area += a;
                for (int32_t index : f.index) {
                    EXPECT_FALSE(outcode & (index < 3 ? 1u << index : 0))
                        << "uses an outside corner";
                }
            }
            std::vector<Point> polygon;
            for (const ViewVertex& corner : input) {
                polygon.emplace_back(corner.c1, corner.c0);
            }
            EXPECT_NEAR(area, polygonArea(clipPolygon(polygon, plane)), 1e-3 * std::abs(inputArea));
        }
    }
}

TEST_F(Clipper, NearPassCutsInCameraSpaceAndProjectsOnlyWhatIsInFront) {
    // P0 behind the near plane (d = -16), P1 and P2 in front (d = 16): N0 halfway along P0-P1,
    // N1 halfway along P2-P0, both at depth exactly 16.
    clip({{8, 8, 0, 0, 2}, {8, 8, 32, 1, 0}, {16, 4, 32, 0, 1}}, {face(0, 1, 2)});
    ASSERT_EQ(count(), 2u);
    ASSERT_EQ(total(), 5u);
    const int32_t expected[2][3] = {{3, 1, 2}, {3, 2, 4}};
    expectTriangles(expected);
    // The corner behind is flagged and left in camera space; the new vertices are projected.
    EXPECT_EQ(projectFlags()[0], 0);
    EXPECT_EQ(vertex(0).c1, 8.0f);
    EXPECT_EQ(vertex(0).depth, 0.0f);
    EXPECT_EQ(vertex(3).depth, 16.0f);
    EXPECT_EQ(vertex(3).c0, 50.0f);
    EXPECT_EQ(vertex(3).c1, 50.0f);
    EXPECT_EQ(vertex(3).u, 0.5f);
    EXPECT_EQ(vertex(3).v, 1.0f);
    EXPECT_EQ(vertex(4).depth, 16.0f);
    EXPECT_EQ(vertex(4).c0, 75.0f);
    EXPECT_EQ(vertex(4).c1, 37.5f);
    EXPECT_EQ(vertex(4).v, 1.5f);
}

TEST_F(Clipper, WindowPassesInterpolateDepthAndTextureOnTheScreen) {
    // P1 projects to c1 = -459, 300 beyond the left edge; P0 and P2 are 300 inside it. N0 and
    // N1 are the screen midpoints of P0-P1 and P1-P2, with depth and texture coordinates
    // interpolated on the screen between the undivided depths.
    clip({{-20, 141, 100, 0, 0}, {60, -1377, 300, 1, 2}, {120, 282, 200, 0, 1}}, {face(0, 1, 2)});
    ASSERT_EQ(count(), 2u);
    ASSERT_EQ(total(), 5u);
    const int32_t expected[2][3] = {{0, 3, 4}, {0, 4, 2}};
    expectTriangles(expected);
    const Corner n[2] = {{0, -159, 200, 0.5f, 1.0f}, {40, -159, 250, 0.5f, 1.5f}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(vertex(3 + i).c0, n[i].c0);
        EXPECT_EQ(vertex(3 + i).c1, n[i].c1);
        EXPECT_EQ(vertex(3 + i).depth, n[i].depth);
        EXPECT_EQ(vertex(3 + i).u, n[i].u);
        EXPECT_EQ(vertex(3 + i).v, n[i].v);
    }
}

// The passes number the added vertices plane by plane, whatever the order of the faces: the
// first face crosses the bottom edge, the third the right one and the fourth the left one, so
// the left edge's pair comes first (6, 7), then the right's (8, 9), then the bottom's (10, 11);
// the triangles keep the faces' order, the uncut second face among them.
TEST_F(Clipper, AddedVerticesAreNumberedPlaneByPlane) {
    clip({{0, 0, 100, 0, 0},
          {300, 10, 100, 0, 0},
          {10, 400, 100, 0, 0},
          {20, -400, 100, 0, 0},
          {10, 20, 100, 0, 0},
          {-10, 5, 100, 0, 0}},
         {face(0, 1, 4), face(0, 4, 5), face(0, 2, 4), face(0, 3, 4)});
    ASSERT_EQ(total(), 12u);
    const std::vector<std::vector<int32_t>> expected = {
        {0, 10, 11}, {0, 11, 4}, {0, 4, 5}, {0, 8, 9}, {0, 9, 4}, {0, 6, 7}, {0, 7, 4}};
    ASSERT_EQ(count(), expected.size());
    for (uint32_t i = 0; i < count(); ++i) {
        EXPECT_EQ(std::vector<int32_t>(result(i).index, result(i).index + 3), expected[i])
            << "triangle " << i;
    }
    for (int32_t n : {6, 7}) {
        EXPECT_EQ(vertex(n).c1, -159.0f);
    }
    for (int32_t n : {8, 9}) {
        EXPECT_EQ(vertex(n).c1, 159.0f);
    }
    for (int32_t n : {10, 11}) {
        EXPECT_EQ(vertex(n).c0, 99.0f);
    }
}

TEST_F(Clipper, TriangleCutByEveryEdgeLeavesOnlyItsInsidePieces) {
    clip({{-400, 0, 100, 0, 0}, {300, -500, 100, 0, 0}, {300, 500, 100, 0, 0}}, {face(0, 1, 2)});
    std::vector<ViewVertex> input = {vertex(0), vertex(1), vertex(2)};
    ASSERT_GT(count(), 2u);
    EXPECT_EQ(total() % 2, 1u);
    double area = 0;
    for (uint32_t i = 0; i < count(); ++i) {
        const ClipFace& f = result(i);
        area += signedArea(vertex(f.index[0]), vertex(f.index[1]), vertex(f.index[2]));
        for (int32_t index : f.index) {
            EXPECT_GE(vertex(index).c1, -159.0f);
            EXPECT_LE(vertex(index).c1, 159.0f);
            EXPECT_GE(vertex(index).c0, -99.0f);
            EXPECT_LE(vertex(index).c0, 99.0f);
        }
    }
    std::vector<Point> polygon = {{0, -400}, {-500, 300}, {500, 300}};
    for (int plane = 1; plane < 5; ++plane) {
        polygon = clipPolygon(polygon, plane);
    }
    EXPECT_NEAR(area, polygonArea(polygon), 1e-2);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST(WindowCorners, OnlyCornersThatRoundIntoTheWindowAreDrawn) {
    struct Case {
        float c1, c0;
        bool inside;
    };
    const Case cases[] = {
        {159, 99, true},    {-159, -99, true},   {159.49f, 99.49f, true}, {-159.49f, -99.49f, true},
        {159.5f, 0, false}, {-159.5f, 0, false}, {0, 99.5f, false},       {0, -99.5f, false},
        {NAN, 0, false},    {0, -NAN, false},    {INFINITY, 0, false},    {0, -INFINITY, false},
    };
    for (const Case& c : cases) {
        ViewVertex vertex{c.c0, c.c1, 100, 0, 0, {}};
        EXPECT_EQ(roundsIntoWindow(vertex), c.inside) << c.c1 << ", " << c.c0;
    }
}

TEST_F(Clipper, DegenerateCornersAreSkippedAndMaterialsBeyondTheTableUseTextureOne) {
    fillPage(1, 11);
    fillPage(3, 33);
    viewVertices()[0] = {0, 0, 100, 0, 0, {}};
    viewVertices()[1] = {0, 50, 100, 0, 0, {}};
    viewVertices()[2] = {50, 0, 100, 0, 0, {}};
    viewVertices()[3] = {-60, -100, 100, 0, 0, {}};
    viewVertices()[4] = {-20, -140, 100, 0, 0, {}};
    viewVertices()[5] = {NAN, -120, 100, 0, 0, {}};
    viewVertices()[6] = {-40, 1e6f, 100, 0, 0, {}};
    faceListA()[0] = {{0, 1, 2}, 77, 0, {}};
    faceListA()[1] = {{3, 4, 5}, 3, 0, {}};
    faceListA()[2] = {{3, 6, 4}, 3, 0, {}};
    renderWork().vertexTotal = 7;
    renderWork().clippedFaceCount = 3;
    drawFaces();
    EXPECT_EQ(pixel(165, 101), 11);
    for (uint8_t p : frame()) {
        ASSERT_NE(p, 33);
    }
    for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(cell(300, y), static_cast<uint32_t>(201 - y) << 24) << y;
    }
}

}  // namespace
}  // namespace render_test
