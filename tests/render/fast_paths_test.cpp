// The renderer's fast paths against their plain references: the clipper by outcodes, the
// triangle with its set-up in locals, drawFaces converting each vertex once. Each pair must
// leave the data space exactly as the other does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "data/embedded.h"
#include "intro/scene_player.h"
#include "platform/math.h"
#include "render/clipper.h"
#include "render/rasterizer.h"
#include "render/transform.h"
#include "render/working_set.h"
#include "render_fixture.h"
#include "scene/frame.h"
#include "scene/keyframer.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"

namespace render_test {
namespace {

class FastPaths : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        for (int t = 1; t <= 5; ++t) {
            for (int i = 0; i < 0x10000; ++i) {
                page(t)[i] = static_cast<uint8_t>(random_());
            }
        }
    }

    int32_t any(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random_);
    }
    float anyFloat(float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random_);
    }

    // A coordinate of a camera-space vertex: mostly ordinary, sometimes exactly on a plane
    // after the projection (the vertex sits at depth 100 with scales of 100), or -0.0.
    float coordinate(float onPlane) {
        switch (any(0, 9)) {
            case 0:
                return onPlane;
            case 1:
                return -onPlane;
            case 2:
                return -0.0f;
            default:
                return anyFloat(-3 * onPlane, 3 * onPlane);
        }
    }

    // Camera-space vertices around the view, some behind the near plane and some on it, and
    // faces over them.
    void randomObject(uint32_t vertexCount, uint32_t faceCount) {
        vertices_.assign(vertexCount, {});
        for (ViewVertex& v : vertices_) {
            const int kind = any(0, 9);
            const float depth = kind == 0 ? 16.0f : kind == 1 ? 100.0f : anyFloat(-60, 500);
            v = ViewVertex{coordinate(99),  coordinate(159), depth,
                           anyFloat(-4, 4), anyFloat(-4, 4), {}};
        }
        faces_.assign(faceCount, {});
        for (MeshFace& f : faces_) {
            f = MeshFace{any(0, vertexCount - 1), any(0, vertexCount - 1),
                         any(0, vertexCount - 1), any(0, 9),
                         any(0, 0xFFFF),          {}};
        }
    }

    void loadVertices() {
        std::memcpy(viewVertices(), vertices_.data(), vertices_.size() * sizeof(ViewVertex));
    }

    // What a clipper leaves: counts, the result list, the vertices in use and their flags.
    std::vector<uint32_t> clipState() const {
        const RenderWorkingSet& work = renderWork();
        std::vector<uint32_t> state = {work.clippedFaceCount, work.vertexTotal};
        auto add = [&](const void* from, size_t words) {
            const size_t at = state.size();
            state.resize(at + words);
            std::memcpy(state.data() + at, from, words * sizeof(uint32_t));
        };
        for (uint32_t i = 0; i < work.clippedFaceCount; ++i) {
            add(&faceListA()[i], clipFaceWords);
        }
        for (uint32_t i = 0; i < work.vertexTotal; ++i) {
            add(&viewVertices()[i], viewComponents);
        }
        for (uint32_t i = 0; i < work.vertexTotal; ++i) {
            state.push_back(projectFlags()[i]);
        }
        return state;
    }

    std::vector<uint32_t> pictureState() const {
        std::vector<uint32_t> state(depthBufferCells + 64000 / sizeof(uint32_t));
        std::memcpy(state.data(), depthBuffer(), depthBufferCells * sizeof(uint32_t));
        std::memcpy(state.data() + depthBufferCells, &space_[region::frameBuffer], 64000);
        return state;
    }
    void setPictureState(const std::vector<uint32_t>& state) {
        std::memcpy(depthBuffer(), state.data(), depthBufferCells * sizeof(uint32_t));
        std::memcpy(&space_[region::frameBuffer], state.data() + depthBufferCells, 64000);
    }

    // Cells of every stamp, so that some pixels pass the test and some do not: a window of
    // a longer random pattern, at a new place each time.
    void randomCells() {
        if (cells_.empty()) {
            cells_.resize(2 * depthBufferCells);
            for (uint32_t& cell : cells_) {
                cell = static_cast<uint32_t>(1 + random_() % 201) << 24 | (random_() & 0xFFFFFF);
            }
        }
        std::memcpy(depthBuffer(), cells_.data() + any(0, depthBufferCells),
                    depthBufferCells * sizeof(uint32_t));
    }

    std::mt19937 random_{1997};
    std::vector<ViewVertex> vertices_;
    std::vector<MeshFace> faces_;
    std::vector<uint32_t> cells_;
};

TEST_F(FastPaths, ClipperMatchesTheReference) {
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        projScaleH = trial % 2 ? 100.0f : anyFloat(50, 400);
        projScaleV = trial % 2 ? 100.0f : projScaleH * 5 / 6;
        randomObject(static_cast<uint32_t>(any(3, 60)), static_cast<uint32_t>(any(0, 80)));
        // Some objects wholly in front of the near plane, some wholly inside the window.
        if (trial % 5 == 0) {
            for (ViewVertex& v : vertices_) {
                v.depth = std::abs(v.depth) + 16;
            }
        }
        if (trial % 7 == 0) {
            for (ViewVertex& v : vertices_) {
                v = ViewVertex{anyFloat(-50, 50), anyFloat(-80, 80), anyFloat(100, 300), 0, 0, {}};
            }
        }
        loadVertices();
        std::memset(projectFlags(), 7, workCapacity);
        clipFaceRecordsReference(faces_.data(), static_cast<uint32_t>(faces_.size()),
                                 static_cast<uint32_t>(vertices_.size()));
        const std::vector<uint32_t> expected = clipState();
        loadVertices();
        std::memset(projectFlags(), 7, workCapacity);
        clipFaceRecords(faces_.data(), static_cast<uint32_t>(faces_.size()),
                        static_cast<uint32_t>(vertices_.size()));
        ASSERT_EQ(clipState(), expected);
    }
}

// The scenes' own objects, frame after frame: the transformation and the clipper against their
// plain references.
TEST_F(FastPaths, SceneObjectsTransformAndClipAsTheReferences) {
    for (int scene = 0; scene < 3; ++scene) {
        const auto mesh = static_cast<EmbeddedItemId>(int(EmbeddedItemId::scene1Mesh) + 2 * scene);
        const auto keyframer = static_cast<EmbeddedItemId>(int(mesh) + 1);
        masterCameraId = sceneParts[scene].masterCameraId;
        prepareScene(embeddedItem(mesh) + mediaChunkHeaderSize,
                     embeddedItem(keyframer) + mediaChunkHeaderSize,
                     embeddedItemSize(keyframer) - mediaChunkHeaderSize);
        const uint32_t end = currentKeyframerData->endFrame * 65536;
        // A little over a frame at a time, as the player steps.
        for (uint32_t frame = currentKeyframerData->startFrame * 65536; frame < end;
             frame += 0x14A3F) {
            evaluateSceneFrame(frame);
            const SceneObject* object = currentObjectList->objects();
            for (uint32_t i = 0; i < currentObjectList->objectCount; ++i, ++object) {
                if (object->type != ObjectType::mesh) {
                    continue;
                }
                SCOPED_TRACE(testing::Message() << "scene " << scene + 1 << " frame " << frame
                                                << " object " << object->objectNumber);
                const uint32_t count = object->vertexCount;
                transformObject(*object);
                const std::vector<ViewVertex> transformed(viewVertices(), viewVertices() + count);
                transformVerticesReference(renderWork().modelViewMatrix, meshVertices(*object),
                                           count);
                ASSERT_EQ(
                    std::memcmp(viewVertices(), transformed.data(), count * sizeof(ViewVertex)), 0);

                clipFaceRecordsReference(meshFaces(*object), object->faceCount, count);
                const std::vector<uint32_t> clipped = clipState();
                std::memcpy(viewVertices(), transformed.data(), count * sizeof(ViewVertex));
                clipFaceRecords(meshFaces(*object), object->faceCount, count);
                ASSERT_EQ(clipState(), clipped);
                // And both steps as the renderer runs them.
                transformAndClip(*object);
                ASSERT_EQ(clipState(), clipped);
            }
        }
    }
}

// Vertices through random matrices, transformed and clipped as the renderer runs both steps
// against the plain transformation and clipper: objects wholly in front of the near plane
// (projected as they are transformed) and objects partly behind it.
TEST_F(FastPaths, TransformAndClipMatchTheReferences) {
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(trial);
        projScaleH = anyFloat(50, 400);
        projScaleV = projScaleH * 5 / 6;
        Matrix4 m{};
        for (auto& row : m.m) {
            for (float& entry : row) {
                entry = anyFloat(-1, 1);
            }
        }
        // Depth in front of the near plane for every vertex, or for some only; now and then
        // exactly on it.
        m.m[3][2] = trial % 3 == 0 ? 2000.0f : anyFloat(-100, 400);
        if (trial % 10 == 0) {
            m.m[0][2] = m.m[1][2] = m.m[2][2] = 0.0f;
            m.m[3][2] = any(0, 1) ? nearPlaneZ : -0.0f;
        }
        std::vector<MeshVertex> mesh(static_cast<size_t>(any(3, 60)));
        for (MeshVertex& v : mesh) {
            v = MeshVertex{anyFloat(-600, 600),
                           anyFloat(-600, 600),
                           anyFloat(-600, 600),
                           anyFloat(-4, 4),
                           anyFloat(-4, 4),
                           0,
                           0,
                           0};
        }
        randomObject(static_cast<uint32_t>(mesh.size()), static_cast<uint32_t>(any(0, 80)));
        const auto count = static_cast<uint32_t>(mesh.size());
        const auto faceCount = static_cast<uint32_t>(faces_.size());
        std::memset(projectFlags(), 7, workCapacity);
        transformVerticesReference(m, mesh.data(), count);
        clipFaceRecordsReference(faces_.data(), faceCount, count);
        const std::vector<uint32_t> expected = clipState();
        std::memset(projectFlags(), 7, workCapacity);
        transformAndClipRecords(m, mesh.data(), count, faces_.data(), faceCount);
        ASSERT_EQ(clipState(), expected);
    }
}

// Each trial with the four-pixel groups by SSE2 alone and, where the processor has them, by
// AVX-512's masks.
class FastTriangles : public FastPaths, public testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        FastPaths::SetUp();
        if (useMaskedGroups(GetParam()) != GetParam()) {
            GTEST_SKIP() << "no AVX-512 masks on this processor";
        }
    }
    void TearDown() override {
        useMaskedGroups(true);
        FastPaths::TearDown();
    }
};

TEST_P(FastTriangles, TriangleMatchesTheReference) {
    for (int trial = 0; trial < 2000; ++trial) {
        SCOPED_TRACE(trial);
        // Corners anywhere in the window, often on shared rows; texture coordinates and depth
        // values over their whole ranges, and far beyond them now and then.
        const int32_t spread = trial % 3 == 0 ? 4 : 318;
        const int32_t x = any(0, 318), y = any(0, 198);
        const int32_t wide = trial % 10 == 0 ? 1 << 30 : 1 << 26;
        auto corner = [&] {
            return ScreenVertex{std::clamp(x + any(-spread, spread), 0, 318),
                                std::clamp(y + any(-spread, spread) / 2, 0, 198),
                                any(8000, 0xFFFFFF), any(-wide, wide), any(-wide, wide)};
        };
        const ScreenVertex a = corner(), b = corner(), c = corner();
        frameStamp = static_cast<uint32_t>(any(1, 200)) << 24;
        randomCells();
        const std::vector<uint32_t> before = pictureState();
        drawTriangleReference(a, b, c, page(trial % 6));
        const std::vector<uint32_t> expected = pictureState();
        setPictureState(before);
        drawTriangle(a, b, c, page(trial % 6));
        ASSERT_EQ(pictureState(), expected);
    }
}

// Shapes that the row walks treat apart: triangles taller than a batch of rows (the stamp's wrap
// at any row), slivers whose sides cross (rows that the other side starts), one row, one pixel,
// and rows of every length.
TEST_P(FastTriangles, ShapedTrianglesMatchTheReference) {
    struct Shape {
        const char* name;
        int32_t columns;      // the corners' spread around a column
        int32_t top, bottom;  // the range of their rows
    };
    const Shape shapes[] = {
        {"tall", 318, 0, 198},      {"tall sliver", 2, 0, 198}, {"sliver", 1, 50, 90},
        {"one row", 318, 120, 120}, {"one pixel", 0, 77, 77},   {"short rows", 6, 10, 40},
    };
    for (const Shape& shape : shapes) {
        for (int trial = 0; trial < 150; ++trial) {
            SCOPED_TRACE(testing::Message() << shape.name << " " << trial);
            const int32_t x = any(0, 318);
            auto corner = [&](int32_t y) {
                return ScreenVertex{std::clamp(x + any(-shape.columns, shape.columns), 0, 318), y,
                                    any(8000, 0xFFFFFF), any(-(1 << 26), 1 << 26),
                                    any(-(1 << 26), 1 << 26)};
            };
            // The top and bottom rows always taken, the middle corner anywhere between.
            const ScreenVertex a = corner(shape.top), b = corner(any(shape.top, shape.bottom)),
                               c = corner(shape.bottom);
            frameStamp = static_cast<uint32_t>(any(1, 200)) << 24;
            randomCells();
            const std::vector<uint32_t> before = pictureState();
            drawTriangleReference(c, a, b, page(1 + trial % 5));
            const std::vector<uint32_t> expected = pictureState();
            setPictureState(before);
            drawTriangle(c, a, b, page(1 + trial % 5));
            ASSERT_EQ(pictureState(), expected);
        }
    }
}

TEST_P(FastTriangles, DrawFacesMatchesTheReference) {
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        projScaleH = anyFloat(50, 400);
        projScaleV = projScaleH * 5 / 6;
        randomObject(static_cast<uint32_t>(any(3, 60)), static_cast<uint32_t>(any(0, 80)));
        // Now and then texture coordinates beyond the narrow set-up's bounds (+-16) and the
        // 32-bit range (+-128), and undefined ones.
        if (trial % 3 == 1) {
            for (ViewVertex& v : vertices_) {
                float& coordinate = any(0, 1) ? v.u : v.v;
                const int kind = any(0, 9);
                coordinate = kind == 0 ? NAN : kind < 4 ? anyFloat(-300, 300) : coordinate;
            }
        }
        loadVertices();
        clipFaceRecords(faces_.data(), static_cast<uint32_t>(faces_.size()),
                        static_cast<uint32_t>(vertices_.size()));
        // Corners that do not round into the window, as degenerate data can leave them.
        if (trial % 4 == 0 && renderWork().clippedFaceCount > 0) {
            viewVertices()[faceListA()[0].index[any(0, 2)]].c1 = NAN;
        }
        frameStamp = static_cast<uint32_t>(any(1, 200)) << 24;
        randomCells();
        const std::vector<uint32_t> before = pictureState();
        drawFacesReference();
        const std::vector<uint32_t> expected = pictureState();
        setPictureState(before);
        drawFaces();
        ASSERT_EQ(pictureState(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(GroupFills, FastTriangles, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Masked" : "Sse2";
                         });

// The rasterizer rounds inline; it must give the math layer's results for every value a corner
// can carry, also far beyond the 32-bit range, infinite or undefined ones.
TEST_F(FastPaths, CornerConversionRoundsAsTheMathLayer) {
    const float specials[] = {0.5f,
                              -0.5f,
                              1.5f,
                              2.5f,
                              -2.5f,
                              0x1p31f,
                              -0x1p31f,
                              0x1p40f,
                              -0x1p40f,
                              0x1p63f,
                              -0x1p63f,
                              0x1p70f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              NAN,
                              -0.0f};
    std::vector<float> values(std::begin(specials), std::end(specials));
    for (int i = 0; i < 2000; ++i) {
        values.push_back(anyFloat(-1e3f, 1e3f));
        values.push_back(std::ldexp(anyFloat(-1, 1), any(-30, 70)));
    }
    for (float value : values) {
        SCOPED_TRACE(value);
        // Columns and rows only where the window's offsets cannot overflow.
        const float screen = std::abs(value) < 0x1p30f ? value : 0.0f;
        const ViewVertex vertex{screen, screen, value, value, value, {}};
        const ScreenVertex s = toScreenVertex(vertex);
        EXPECT_EQ(s.x, platform::roundToInt32(screen) + 159);
        EXPECT_EQ(s.y, platform::roundToInt32(screen) + 99);
        EXPECT_EQ(s.z, platform::roundToInt32(double{value} * 500.0));
        EXPECT_EQ(s.u, platform::roundToInt32(double{value} * 16777216.0));
        EXPECT_EQ(s.v, s.u);
    }
}

}  // namespace
}  // namespace render_test
