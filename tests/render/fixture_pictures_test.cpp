// Small numbered scenes drawn through clipper and rasterizer, compared with reference pictures.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "reference_images.h"
#include "render/clipper.h"
#include "render/scene_frame.h"
#include "render/working_set.h"
#include "render_fixture.h"
#include "scene/mesh_data.h"
#include "scene/scene_object.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"
#include "tools/scenec/scene_compiler.h"

namespace render_test {
namespace {

struct Corner {
    float c0, c1, depth, u, v;
};

class FixturePictures : public RenderTest {
  protected:
    void SetUp() override {
        RenderTest::SetUp();
        projScaleH = 200.0f;
        projScaleV = 200.0f * 5.0f / 6.0f;
        // Page t: a checker of 32-texel squares with diagonal bands, in colours 32(t-1)..+31.
        for (int t = 1; t <= 5; ++t) {
            for (int v = 0; v < 256; ++v) {
                for (int u = 0; u < 256; ++u) {
                    const int checker = ((u >> 5) ^ (v >> 5)) & 1;
                    page(t)[v * 256 + u] =
                        static_cast<uint8_t>(32 * (t - 1) + 16 * checker + ((u + v) >> 4 & 15));
                }
            }
        }
        // Each page's block in its own hue, darker to lighter; distinct entries throughout.
        const uint8_t hues[5][3] = {
            {255, 80, 40}, {60, 200, 90}, {70, 110, 255}, {240, 220, 60}, {200, 90, 230}};
        for (int i = 0; i < 256; ++i) {
            const int block = i / 32;
            const int level = 64 + (i % 32) * 6;
            for (int k = 0; k < 3; ++k) {
                palette_[i * 3 + k] = block < 5 ? static_cast<uint8_t>(hues[block][k] * level / 255)
                                                : static_cast<uint8_t>(i);
            }
        }
        palette_[0] = palette_[1] = palette_[2] = 0;  // the cleared background
    }

    // One object: its camera-space vertices and its faces, clipped and drawn.
    void drawObject(const std::vector<Corner>& corners, const std::vector<MeshFace>& faces) {
        for (size_t i = 0; i < corners.size(); ++i) {
            viewVertices()[i] = ViewVertex{corners[i].c0, corners[i].c1, corners[i].depth,
                                           corners[i].u,  corners[i].v,  {0, 0, 0}};
        }
        clipFaceRecords(faces.data(), static_cast<uint32_t>(faces.size()),
                        static_cast<uint32_t>(corners.size()));
        drawFaces();
    }

    std::array<uint8_t, 768> palette_{};
};

MeshFace face(int32_t a, int32_t b, int32_t c, int32_t material) {
    return MeshFace{a, b, c, material, 0, {0, 0, 0}};
}

TEST_F(FixturePictures, Reference01Triangle) {
    drawObject({{-60, -100, 200, 0, 0}, {50, -20, 150, 1, 0.2f}, {-20, 110, 300, 0.4f, 1}},
               {face(0, 1, 2, 1)});
    expectReference("01-triangle", frame(), palette_);
}

TEST_F(FixturePictures, Reference02ClippedTriangle) {
    // One corner behind the near plane, one beyond the left and the top edges; the near cut
    // projects beyond the right edge.
    drawObject({{0, 20, 4, 0.5f, 0.5f}, {-150, -300, 120, 0, 2}, {30, 60, 80, 2, 1}},
               {face(0, 1, 2, 2)});
    expectReference("02-clipped-triangle", frame(), palette_);
}

TEST_F(FixturePictures, Reference03OverlappingDepth) {
    // Two triangles that pass through each other: the nearer one shows on either side.
    drawObject({{-80, -120, 100, 0, 0},
                {-80, 120, 300, 1, 0},
                {80, 0, 200, 0.5f, 1},
                {-60, -130, 300, 0, 0},
                {70, -110, 300, 0, 1},
                {0, 130, 100, 1, 0.5f}},
               {face(0, 1, 2, 3), face(3, 4, 5, 4)});
    expectReference("03-overlapping-depth", frame(), palette_);
}

TEST_F(FixturePictures, Reference04WrapAround) {
    // Frame stamp 3: the row stamps wrap from 1 to 200 inside the triangles. Texture
    // coordinates run from -1.5 to 2.5, so the pages repeat.
    for (int i = 0; i < 197; ++i) {
        stepDepthBuffer();
    }
    ASSERT_EQ(frameStamp, 3u << 24);
    drawObject({{-90, -150, 150, -1.5f, -1.5f},
                {-90, 150, 150, 2.5f, -1.5f},
                {90, 150, 150, 2.5f, 2.5f},
                {90, -150, 150, -1.5f, 2.5f},
                {-95, -20, 100, 0, 0},
                {95, -80, 220, 0.25f, 1},
                {95, 60, 120, 1, 1}},
               {face(0, 1, 2, 5), face(0, 2, 3, 5), face(4, 5, 6, 1)});
    expectReference("04-wrap-around", frame(), palette_);
}

// A compiled scene through the whole frame: tracks, hierarchy, camera, then the renderer. The
// camera sits low over a floor that reaches behind it, so the near plane cuts the floor.
TEST_F(FixturePictures, Reference05SmallScene) {
    const std::string description = R"(frames 0 60
master 1
camera 1 eye target 0
  position 0: 0 -140 30
  position 60: 40 -120 50
  fov 0: 70
  roll 0: 0
target 0 spot
  position 0: 0 0 10
mesh 4 floor
  box 400 400 4 material 5 uv 3 3
  position 0: 0 0 -2
  rotation 0: 0 axis 0 0 1
  scale 0: 1 1 1
mesh 5 ring
  torus 40 12 16 8 material 3 uv 2 1
  position 0: 0 0 40
  rotation 0: 0 axis 1 0 0
  rotation 60: 90 axis 1 0 0
  scale 0: 1 1 1
mesh 6 moon parent 5
  sphere 10 10 6 material 2
  position 0: 60 0 0
  rotation 0: 0 axis 0 0 1
  scale 0: 1 1 1
)";
    const scenec::CompiledScene scene = scenec::compileScene(description, "small.scene");
    masterCameraId = 1;
    prepareScene(scene.meshChunk.data() + mediaChunkHeaderSize,
                 scene.keyframerChunk.data() + mediaChunkHeaderSize,
                 static_cast<uint32_t>(scene.keyframerChunk.size() - mediaChunkHeaderSize));
    runSceneFrame(0);
    expectReference("05-small-scene-frame-0", frame(), palette_);
    // The next frame over the same depth buffer, without a clear of it.
    stepDepthBuffer();
    clearFrame();
    runSceneFrame(25u << 16 | 0x8000);
    expectReference("05-small-scene-frame-25.5", frame(), palette_);
}

}  // namespace
}  // namespace render_test
