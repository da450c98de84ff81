// Track evaluation: binding and kind checks, key search, easing, Hermite curves, rotations.
#include <cmath>

#include "scene/frame.h"
#include "scene/tracks.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

class TracksTest : public SceneTest {
  protected:
    Track* track(uint32_t index) {
        Track* t = firstTrack(currentKeyframerData);
        for (uint32_t i = 0; i < index; ++i) {
            t = nextTrack(t);
        }
        return t;
    }
};

// Track indices of the scenes below: camera position, fov, roll; target; mesh 4's position,
// rotation, scale.
constexpr uint32_t meshPosition = 4, meshRotation = 5;

const std::string movingMesh =
    "mesh 4 box\n  box 2 2 2\n"
    "  position 10: 0 0 0\n  position 20: 10 -20 40\n  position 40: 30 0 0\n"
    "  rotation 10: 30 axis 0 0 1\n  rotation 20: 60 axis 0 1 0\n"
    "  scale 0: 1 1 1\n";

TEST_F(TracksTest, KeySearchAtKeysBetweenThemAndOutsideThem) {
    load(withCamera(movingMesh));
    struct Case {
        double frame;
        float x, y, z;
    } cases[] = {
        {0, 0, 0, 0},       // before the first key: its value
        {10, 0, 0, 0},      // exactly at a key: that key's value, t = 0
        {20, 10, -20, 40},  //
        {40, 30, 0, 0},     // the last key and after it
        {99.5, 30, 0, 0},   //
    };
    for (const Case& c : cases) {
        evaluateSceneFrame(frameAt(c.frame));
        const SceneObject& o = object(4);
        EXPECT_EQ(o.position[0], c.x) << "frame " << c.frame;
        EXPECT_EQ(o.position[1], c.y) << "frame " << c.frame;
        EXPECT_EQ(o.position[2], c.z) << "frame " << c.frame;
    }
}

TEST_F(TracksTest, HalfwayBetweenKeysUsesTheHermiteWeights) {
    load(withCamera(movingMesh));
    evaluateSceneFrame(frameAt(30));  // halfway between the keys at 20 and 40
    const ExpandedKey* keys = trackKeys(track(meshPosition));
    const Key& a = keys[1].key;
    const Key& b = keys[2].key;
    ASSERT_NE(a.outTangent[1], b.inTangent[1]);  // the tangents weigh in with opposite signs
    for (int i = 0; i < 3; ++i) {
        const float expected = 0.5f * a.value[i] + 0.5f * b.value[i] + 0.125f * a.outTangent[i] -
                               0.125f * b.inTangent[i];
        EXPECT_FLOAT_EQ(object(4).position[i], expected) << "component " << i;
    }
}

TEST_F(TracksTest, RotationIsTheKeyOrientationThenAGrowingPartOfTheNextKey) {
    load(withCamera(movingMesh));
    const ExpandedKey* keys = trackKeys(track(meshRotation));
    const SceneObject& o = object(4);
    struct Case {
        double frame;
        const ExpandedKey* orientation;
        float angle;
    } cases[] = {
        {0, &keys[0], 0},                                            // before the first key
        {10, &keys[0], 0},                                           // at a key
        {15, &keys[0], 0.5f * static_cast<float>(60 * M_PI / 180)},  // halfway to the next
        {25, &keys[1], 0},                                           // after the last key
    };
    for (const Case& c : cases) {
        // A frame far from the case first: nothing may carry over.
        evaluateSceneFrame(frameAt(c.frame == 0 ? 50 : 0));
        evaluateSceneFrame(frameAt(c.frame));
        EXPECT_EQ(std::memcmp(&o.keyRotation, &c.orientation->rotationMatrix, 64), 0)
            << "frame " << c.frame;
        EXPECT_FLOAT_EQ(o.rotationAngle, c.angle) << "frame " << c.frame;
    }
    evaluateSceneFrame(frameAt(15));
    EXPECT_FLOAT_EQ(o.rotationAxis[1], 1.0f);  // key b's axis
}

TEST(EaseParameter, ShapesTheSegmentParameter) {
    struct Case {
        double easeFrom, easeTo, t, eased;
    } cases[] = {
        {0, 0, 0.3, 0.3},           // no ease: t itself
        {0.5, 0.5, 0.25, 0.125},    // starting parabola
        {0.5, 0.5, 0.5, 0.5},       //
        {0.5, 0.5, 0.75, 0.875},    // closing parabola
        {0.8, 0.8, 0.25, 0.125},    // scaled down to 0.5 and 0.5
        {0.8, 0.8, 0.75, 0.875},    //
        {0.5, 0, 0.25, 0.0833333},  // k = 2/3: k t^2 / a
        {0.5, 0, 0.9, 0.8666667},   // no closing parabola: k (2t - a) to the end
        {0.5, 0, 1, 1},             //
    };
    for (const Case& c : cases) {
        const auto fixed = [](double x) { return static_cast<uint32_t>(std::lround(x * 65536)); };
        const double eased =
            easeParameter(fixed(c.t), fixed(c.easeFrom), fixed(c.easeTo)) / 65536.0;
        EXPECT_NEAR(eased, c.eased, 3 / 65536.0) << c.easeFrom << " " << c.easeTo << " t " << c.t;
    }
}

TEST_F(TracksTest, BindingChecksTheObjectAndTheKindPerType) {
    const std::string scene = withCamera(movingMesh);
    const char* object = "invalid object reference in the keyframer data stream\r\n";
    const char* track = "invalid track reference in the keyframer data stream\r\n";
    const char* type = "invalid object type in the keyframer data stream\r\n";
    struct Case {
        uint32_t track;
        uint32_t field;  // 0: objectNumber, 4: kind
        uint32_t value;
        const char* message;
    } cases[] = {
        {0, 0, 99, object},           // no object 99
        {1, 4, 2, type},              // a camera with a rotation track
        {1, 4, 3, type},              // ... and a scale track
        {3, 4, 4, track},             // a target with a field of view track
        {meshPosition, 4, 4, track},  // a mesh with a field of view track
        {meshPosition, 4, 5, track},  // ... and a roll track
        {meshPosition, 4, 0, track},  // an unknown kind
    };
    for (const Case& c : cases) {
        chunks_ = scenec::compileScene(scene, "test.scene");
        std::memcpy(storedTrack(c.track) + c.field, &c.value, 4);
        loadChunks();
        EXPECT_EQ(fatalOf([] { evaluateSceneFrame(0); }), c.message)
            << "track " << c.track << " field " << c.field << " value " << c.value;
    }
    // An object of an unknown type takes no track at all.
    chunks_ = scenec::compileScene(scene, "test.scene");
    const uint32_t unknownType = 7;
    std::memcpy(storedRecord(2), &unknownType, 4);
    loadChunks();
    EXPECT_EQ(fatalOf([] { evaluateSceneFrame(0); }), type);
}

TEST_F(TracksTest, TheLaterOfTwoRecordsWithOneNumberIsDriven) {
    chunks_ = scenec::compileScene(
        withCamera(stillMesh(4, "a", "", "1 2 3") + stillMesh(5, "b", "", "7 8 9")), "test.scene");
    // Both meshes numbered 4, and all their tracks for 4.
    const int32_t four = 4;
    std::memcpy(storedRecord(3) + offsetof(SceneObject, objectNumber), &four, 4);
    for (uint32_t t = 7; t < 10; ++t) {
        std::memcpy(storedTrack(t), &four, 4);
    }
    loadChunks();
    evaluateSceneFrame(0);
    const SceneObject* objects = currentObjectList->objects();
    EXPECT_EQ(objects[3].position[0], 7.0f);  // the later record takes every track
    EXPECT_EQ(objects[2].position[0], 1.0f);  // the earlier keeps its stored position
}

}  // namespace
}  // namespace scenetest
