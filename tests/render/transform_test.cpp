// Transformation into camera space, projection and the per-object pipeline.
#include "render/transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/working_set.h"
#include "render_fixture.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace render_test {
namespace {

// Checks how mesh vertices travel from their own space through the local, parent and view matrices
// to the screen. The tests build an object list by hand in the data space with add and giveMesh,
// run transformObject, projectVertices or renderObjects, and read the view vertices, flags or
// frame back. The fixture's view matrix merely swaps axes and its projection scales are round
// numbers, so the expected values can be worked out on paper.
Matrix4 scaling(float s) {
    Matrix4 m = identityMatrix;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = s;
    return m;
}

// World x goes into depth, y to c1, z to c0 (down): the camera looks along +x.
Matrix4 lookAlongX() {
    // Vectors are rows: m[i][j] carries input i to output j. World (1, 3, -4) thus gives c0 = 4,
    // c1 = 3 and depth = 1.
    Matrix4 m{};
    m.m[0][2] = 1;
    m.m[1][1] = 1;
    m.m[2][0] = -1;
    m.m[3][3] = 1;
    return m;
}

// An ObjectList built by hand in meshRegion: records first, then each mesh's arrays.
class Transform : public RenderTest {
  protected:
    void SetUp() override {
        // The base set-up must run first, since it zeroes the whole space and would wipe the list
        // and texture page made below.
        RenderTest::SetUp();
        list_ = regionAt<ObjectList>(region::meshRegion);
        list_->objectCount = 0;
        currentObjectList = list_;
        viewMatrix = lookAlongX();
        projScaleH = 100.0f;
        projScaleV = 80.0f;
        fillPage(1, 7);
    }

    SceneObject& add(ObjectType type, int32_t number, int32_t parent, Matrix4 local) {
        // The record lives in the data space itself, so references returned earlier stay valid as
        // more objects are added. giveMesh places its arrays after 16 records, which is the most a
        // test may add.
        SceneObject& o = list_->objects()[list_->objectCount++];
        std::memset(&o, 0, sizeof o);
        o.type = type;
        o.objectNumber = number;
        o.parentNumber = parent;
        o.localMatrix = local;
        return o;
    }
    // Arrays live behind 16 records.
    void giveMesh(SceneObject& o, const std::vector<MeshVertex>& vertices,
                  const std::vector<MeshFace>& faces) {
        // Skips the 4-byte count, 16 records of 256 bytes and the arrays of earlier meshes. A mesh
        // of 4 vertices and 1 face takes 32 * 5 = 160 bytes, so the next one starts 160 bytes
        // further on.
        const uint32_t at = region::meshRegion + 4 + 16 * 256 + used_;
        o.vertexCount = static_cast<uint32_t>(vertices.size());
        o.faceCount = static_cast<uint32_t>(faces.size());
        o.vertices = at;
        o.faces = at + 32 * o.vertexCount;
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!vertices.empty()) {
            std::memcpy(regionAt<uint8_t>(o.vertices), vertices.data(), 32 * vertices.size());
        }
        if (!faces.empty()) {
            std::memcpy(regionAt<uint8_t>(o.faces), faces.data(), 32 * faces.size());
        }
        used_ += 32 * (o.vertexCount + o.faceCount);
    }

    ObjectList* list_ = nullptr;
    uint32_t used_ = 0;
};

TEST_F(Transform, LocalMatrixThenAncestorsThenView) {
    add(ObjectType::dummy, 5, -1, translationMatrix(100, 0, 0));
    SceneObject& mesh = add(ObjectType::mesh, 6, 5, scaling(2));
    giveMesh(mesh, {{1, 3, -4, 0.25f, -3.5f, 9, 9, 9}}, {});
    transformObject(mesh);
    // Scaled by its own matrix first (2, 6, -8), then moved by its parent (102, 6, -8).
    const ViewVertex& v = viewVertices()[0];
    // The order of the steps shows here: moving before scaling would give (1 + 100) * 2 = 202.
    EXPECT_EQ(v.depth, 102.0f);
    EXPECT_EQ(v.c1, 6.0f);
    EXPECT_EQ(v.c0, 8.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, -3.5f);
}

TEST_F(Transform, RootMeshUsesItsLocalMatrixAndTheViewAlone) {
    SceneObject& mesh = add(ObjectType::mesh, 4, -1, translationMatrix(50, -2, 1));
    giveMesh(mesh, {{0, 0, 0, 0, 0, 0, 0, 0}}, {});
    transformObject(mesh);
    EXPECT_EQ(viewVertices()[0].depth, 50.0f);
    EXPECT_EQ(viewVertices()[0].c1, -2.0f);
    EXPECT_EQ(viewVertices()[0].c0, -1.0f);
}

TEST_F(Transform, TextureCoordinatesPassBitForBit) {
    // Values that arithmetic could disturb: neighbours of round numbers, a denormal (1e-40) and a
    // negative zero.
    const float odd[] = {-3.9999998f, 1.0000001f, 1e-40f, -0.0f, 4.0f};
    std::vector<MeshVertex> vertices;
    for (float f : odd) {
        vertices.push_back({1, 2, 3, f, -f, 0, 0, 0});
    }
    SceneObject& mesh = add(ObjectType::mesh, 4, -1, scaling(3));
    giveMesh(mesh, vertices, {});
    transformObject(mesh);
    for (size_t i = 0; i < vertices.size(); ++i) {
        // Compares the 8 bytes of u and v, because a float comparison takes -0.0 and 0.0 as equal
        // and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&viewVertices()[i].u, &vertices[i].u, 8), 0) << i;
    }
}

TEST_F(Transform, ProjectionPutsTheAxisOnTheCentreAndTheEdgesOnTheLastColumnAndRow) {
    // Depth 100: c1 x 100 / 100, c0 x 80 / 100.
    ViewVertex* v = viewVertices();
    v[0] = {0, 0, 100, 0, 0, {}};
    // The fields are c0, c1, depth. Down: 99 + 123.75 * 80 / 100 = 198; across: 159 + 159 * 100 /
    // 100 = 318.
    v[1] = {123.75f, 159, 100, 0, 0, {}};
    v[2] = {-5, -5, 0, 0, 0, {}};  // flagged behind: left as it is
    projectFlags()[0] = projectFlags()[1] = 1;
    projectFlags()[2] = 0;
    projectVertices(3);
    const ScreenVertex centre = toScreenVertex(v[0]);
    EXPECT_EQ(centre.x, 159);
    EXPECT_EQ(centre.y, 99);
    const ScreenVertex corner = toScreenVertex(v[1]);
    EXPECT_EQ(corner.x, 318);
    EXPECT_EQ(corner.y, 198);
    EXPECT_EQ(v[2].c0, -5.0f);
    EXPECT_EQ(v[2].depth, 0.0f);
}

TEST_F(Transform, OnlyMeshesAreDrawnAndOtherObjectsTouchNothing) {
    SceneObject& camera = add(ObjectType::camera, 1, -1, identityMatrix);
    camera.vertexCount = 3;  // a non-mesh record's counts are not geometry
    camera.faceCount = 1;
    add(ObjectType::cameraTarget, 0, -1, identityMatrix);
    // A non-zero pattern makes stray writes visible, including writes of zero, which a cleared
    // buffer would hide.
    std::memset(viewVertices(), 0x5A, 4096 * sizeof(ViewVertex));
    std::memset(projectFlags(), 0x5A, 4096);
    renderObjects();
    for (size_t i = 0; i < 4096 * sizeof(ViewVertex); ++i) {
        ASSERT_EQ(reinterpret_cast<uint8_t*>(viewVertices())[i], 0x5A);
    }
    EXPECT_EQ(projectFlags()[0], 0x5A);
    for (uint8_t p : frame()) {
        ASSERT_EQ(p, 0);
    }

    // A mesh after them is drawn, including a vertex at depth 0 that no face uses.
    SceneObject& mesh = add(ObjectType::mesh, 4, -1, identityMatrix);
    giveMesh(mesh,
             {{100, -20, 20, 0, 0, 0, 0, 0},
              {100, 20, 20, 0, 0, 0, 0, 0},
              {100, 0, -20, 0, 0, 0, 0, 0},
              {0, 0, 0, 0, 0, 0, 0, 0}},
             {{0, 1, 2, 1, 0, {0, 0, 0}}});
    renderObjects();
    // Page 1 was filled with 7 in SetUp, so a textured pixel reads 7 and the background 0.
    EXPECT_EQ(pixel(159, 99), 7);
    int drawn = 0;
    for (uint8_t p : frame()) {
        drawn += p == 7;
    }
    // The corners land at (139, 83), (179, 83) and (159, 115), an area of 40 * 32 / 2 = 640
    // pixels. The lower bound leaves room for the rules on edge pixels.
    EXPECT_GT(drawn, 400);
}

}  // namespace
}  // namespace render_test
