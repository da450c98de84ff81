// The three embedded scenes keep what the show relies on, and play through without a fault.
#include <algorithm>
#include <cmath>

#include "data/embedded.h"
#include "intro/scene_player.h"
#include "render/transform.h"
#include "render/working_set.h"
#include "scene/frame.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// Puts each embedded scene through three checks: the tracks and materials of its objects,
// evaluation over its whole length, and mesh sizes after clipping. Each row of the table is one
// test parameter. SetUp prepares that scene in the fixture's data space, and the tests then read
// the shared object list and keyframer data. The camera and mesh checks call evaluateSceneFrame
// first, since they use what it leaves behind for that frame.
struct EmbeddedScene {
    EmbeddedItemId mesh;
    const ScenePart& part;  // the show's master camera for it
    uint32_t endFrame;
};
const EmbeddedScene scenes[] = {
    {EmbeddedItemId::scene1Mesh, sceneParts[0], 150},
    {EmbeddedItemId::scene2Mesh, sceneParts[1], 150},
    {EmbeddedItemId::scene3Mesh, sceneParts[2], 200},
};

class EmbeddedScenesTest : public SceneTest, public ::testing::WithParamInterface<EmbeddedScene> {
  protected:
    void SetUp() override {
        SceneTest::SetUp();
        const EmbeddedScene& s = GetParam();
        // Relies on the item ids keeping each scene's keyframer directly after its mesh.
        const auto keyframer = static_cast<EmbeddedItemId>(int(s.mesh) + 1);
        // Both items must be longer than their header, so that the payload length computed below
        // stays above zero. A failure here also keeps the test body from running.
        ASSERT_GT(embeddedItemSize(s.mesh), mediaChunkHeaderSize);
        ASSERT_GT(embeddedItemSize(keyframer), mediaChunkHeaderSize);
        masterCameraId = s.part.masterCameraId;
        prepareScene(embeddedItem(s.mesh) + mediaChunkHeaderSize,
                     embeddedItem(keyframer) + mediaChunkHeaderSize,
                     embeddedItemSize(keyframer) - mediaChunkHeaderSize);
    }
};

TEST_P(EmbeddedScenesTest, KeepsTheFramesTracksAndMaterialsTheShowExpects) {
    EXPECT_EQ(currentKeyframerData->startFrame, 0u);
    EXPECT_EQ(currentKeyframerData->endFrame, GetParam().endFrame);
    const SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        const SceneObject& o = objects[i];
        if (o.type != ObjectType::mesh && o.type != ObjectType::dummy) {
            continue;
        }
        // A position, a rotation and a scale track, each starting on the first frame.
        int kinds = 0;
        Track* t = firstTrack(currentKeyframerData);
        for (uint32_t k = 0; k < currentKeyframerData->trackCount; ++k, t = nextTrack(t)) {
            if (t->objectNumber == o.objectNumber) {
                // One bit per kind: position, rotation and scale are kinds 1, 2 and 3, which gives
                // 0b1110. A field of view track, kind 4, would add a bit and fail the comparison.
                kinds |= 1 << static_cast<int>(t->kind);
                EXPECT_EQ(trackKeys(t)[0].key.frame, 0u) << "object " << o.objectNumber;
            }
        }
        EXPECT_EQ(kinds, 0b1110) << "object " << o.objectNumber;
        for (uint32_t f = 0; f < o.faceCount; ++f) {
            const int32_t material = meshFaces(o)[f].material;
            EXPECT_TRUE(material >= 1 && material <= 5) << "object " << o.objectNumber;
        }
    }
}

TEST_P(EmbeddedScenesTest, PlaysEveryFrameWithASoundCamera) {
    const uint32_t end = GetParam().endFrame * 65536;
    // Quarter-frame steps in 16.16 also reach the values interpolated between whole frames: 150
    // frames make 600 evaluations, and the end frame itself is left out.
    for (uint32_t frame = 0; frame < end; frame += 65536 / 4) {
        ASSERT_EQ(fatalOf([frame] { evaluateSceneFrame(frame); }), "") << "frame " << frame;
        for (int i = 0; i < 16; ++i) {
            ASSERT_TRUE(std::isfinite(viewMatrix.m[i / 4][i % 4])) << "frame " << frame;
        }
        ASSERT_TRUE(projScaleH > 0 && projScaleV > 0) << "frame " << frame;
    }
}

TEST_P(EmbeddedScenesTest, EveryMeshStaysWithinTheRenderersCapacityAfterClipping) {
    const uint32_t end = GetParam().endFrame * 65536;
    uint32_t mostVertices = 0, mostFaces = 0;
    // A step of 64539, slightly under one frame, shifts the fraction each time: 0, then about
    // 0.985, then about 1.970.
    for (uint32_t frame = 0; frame < end; frame += 65536 - 997) {
        evaluateSceneFrame(frame);
        const SceneObject* objects = currentObjectList->objects();
        for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
            if (objects[i].type != ObjectType::mesh) {
                continue;
            }
            transformObject(objects[i]);
            clipTriangles(objects[i]);
            // Taken after each mesh, so the limit applies to the largest single mesh and not to
            // the sum over a frame.
            mostVertices = std::max(mostVertices, renderWork().vertexTotal);
            mostFaces = std::max(mostFaces, renderWork().clippedFaceCount);
        }
    }
    EXPECT_LE(mostVertices, workCapacity);
    EXPECT_LE(mostFaces, workCapacity);
    RecordProperty("mostVertices", static_cast<int>(mostVertices));
    RecordProperty("mostFaces", static_cast<int>(mostFaces));
}

// The index counts from 0, so the suffixes run from Scene1 to Scene3.
INSTANTIATE_TEST_SUITE_P(Scenes, EmbeddedScenesTest, ::testing::ValuesIn(scenes),
                         [](const auto& info) { return "Scene" + std::to_string(info.index + 1); });

}  // namespace
}  // namespace scenetest
