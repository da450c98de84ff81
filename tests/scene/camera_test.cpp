// The master camera: viewing transform, roll, projection scales and the binding checks.
#include <cmath>

#include "scene/frame.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// Loads small compiled scenes, evaluates a frame and checks the globals this leaves: the view
// matrix, the projection scales and the object records in meshRegion. view() multiplies a point as
// a row vector by viewMatrix, so expectations are stated as camera-space points instead of matrix
// elements. Each load must be followed by evaluateSceneFrame before the globals mean anything for
// that scene.
class CameraTest : public SceneTest {
  protected:
    struct View {
        float c0, c1, depth;
    };
    static View view(float x, float y, float z) {
        const Matrix4& m = viewMatrix;
        return {x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
    }
};

TEST_F(CameraTest, PointsMapToCameraSpaceLookingEitherWayAndRolled) {
    struct Case {
        const char* target;
        float roll;
        float x, y, z;
        View expected;
    } cases[] = {
        {"0 100 0", 0, 10, 100, 5, {-5, 10, 100}},
        {"0 -100 0", 0, 10, -100, 5, {-5, -10, 100}},  // the half turn keeps it upright
        {"0 100 0", 90, 10, 100, 5, {-10, -5, 100}},
        {"100 0 0", 0, 100, -10, 5, {-5, 10, 100}},  // looking along x
        {"-100 0 0", 0, -100, 10, 5, {-5, 10, 100}},
        {"60 80 0", 0, 60, 80, 5, {-5, 0, 100}},
    };
    for (const Case& c : cases) {
        // The camera stands at the origin, so depth is the distance along the line of sight. The
        // target (60, 80, 0) is 100 away, so the point (60, 80, 5) comes out at depth 100, 5 up,
        // which is c0 = -5. A roll of 90 turns (c0, c1) from (-5, 10) to (-10, -5).
        load(withCamera(stillMesh(4, "box"), "0 0 0", c.target, 90, c.roll));
        evaluateSceneFrame(0);
        const View v = view(c.x, c.y, c.z);
        EXPECT_NEAR(v.c0, c.expected.c0, 1e-4) << c.target << " roll " << c.roll;
        EXPECT_NEAR(v.c1, c.expected.c1, 1e-4) << c.target << " roll " << c.roll;
        EXPECT_NEAR(v.depth, c.expected.depth, 1e-4) << c.target << " roll " << c.roll;
    }
}

TEST_F(CameraTest, FieldOfViewGivesTheProjectionScales) {
    struct Case {
        // The scales are 159 and 132.5 divided by the tangent of half the angle: tan 45 is 1, and
        // tan 24 is about 0.4452, giving 357.1 and 297.6.
        float fov, h, v;
    } cases[] = {{90, 159, 132.5f}, {48, 357.1f, 297.6f}};
    for (const Case& c : cases) {
        load(withCamera(stillMesh(4, "box"), "0 0 0", "0 100 0", c.fov));
        evaluateSceneFrame(0);
        EXPECT_NEAR(projScaleH, c.h, 0.05) << "fov " << c.fov;
        EXPECT_NEAR(projScaleV, c.v, 0.05) << "fov " << c.fov;
    }
}

TEST_F(CameraTest, MasterCameraAndTargetMustBeWhatTheyClaim) {
    const std::string scene = withCamera(stillMesh(4, "box"));
    // Number 4 belongs to the box, which is a mesh, and 77 to no object; both end in the same
    // message.
    load(scene, 4);
    EXPECT_EQ(fatalOf([] { evaluateSceneFrame(0); }), "invalid master camera\r\n");
    load(scene, 77);
    EXPECT_EQ(fatalOf([] { evaluateSceneFrame(0); }), "invalid master camera\r\n");
    // The camera's target number names the mesh.
    chunks_ = scenec::compileScene(scene, "test.scene");
    // The compiler refuses such a target, so the stored record is changed after compiling and
    // before loadChunks.
    SceneObject camera;
    std::memcpy(&camera, storedRecord(0), sizeof camera);
    camera.setTargetNumber(4);
    std::memcpy(storedRecord(0), &camera, sizeof camera);
    loadChunks();
    EXPECT_EQ(fatalOf([] { evaluateSceneFrame(0); }),
              "invalid master camera target -> converter error\r\n");
}

TEST_F(CameraTest, AFrameDependsOnItsNumberAlone) {
    load(
        withCamera("mesh 4 box\n  box 2 2 2\n  position 0: 0 0 0\n  position 60: 5 5 5\n"
                   "  rotation 0: 0 axis 0 0 1\n  rotation 60: 90 axis 0 0 1\n"
                   "  scale 0: 1 1 1\n"));
    evaluateSceneFrame(frameAt(33.5));
    // Copies the 4-byte count and three records (camera, target, mesh), since the next evaluation
    // overwrites them in place.
    std::vector<uint8_t> first(regionAt<uint8_t>(region::meshRegion),
                               regionAt<uint8_t>(region::meshRegion) + 4 + 3 * 256);
    const Matrix4 view = viewMatrix;
    // Frame 80 lies past the last key at 60, so anything carried over from it would show when
    // 33.5, between the keys, is evaluated again.
    evaluateSceneFrame(frameAt(80));
    evaluateSceneFrame(frameAt(33.5));
    EXPECT_EQ(std::memcmp(first.data(), regionAt<uint8_t>(region::meshRegion), first.size()), 0);
    EXPECT_EQ(std::memcmp(&view, &viewMatrix, sizeof view), 0);
}

}  // namespace
}  // namespace scenetest
