// The scene player's time: frame numbers from elapsed ticks, the end of each scene and what it
// hands on to the next part.
#include "intro/scene_player.h"

#include <gtest/gtest.h>

#include "core/show_state.h"

namespace {

// The first elapsed tick at which the frame loop leaves.
uint32_t endingTick(const SceneDescriptor& scene, const SceneRange& range) {
    uint32_t elapsed = 0;
    while (sceneFrameAt(elapsed, scene.frameRate, range.startFixed) < range.endFixed) {
        ++elapsed;
    }
    return elapsed;
}

TEST(ScenePlayer, ScenesEndOnTimeAndAdvanceByTheirWholeLength) {
    struct Case {
        uint32_t lastFrame;
        uint32_t endsAt;
        uint32_t advance;
    };
    const Case cases[3] = {{150, 24576, 24576}, {150, 23861, 23860}, {200, 25701, 25700}};
    for (int i = 0; i < 3; ++i) {
        const SceneRange range{0, cases[i].lastFrame << 16};
        EXPECT_EQ(endingTick(sceneDescriptors[i], range), cases[i].endsAt) << "scene " << i + 1;
        EXPECT_EQ(sceneLength(range, sceneDescriptors[i].frameRate), cases[i].advance)
            << "scene " << i + 1;
    }
}

TEST(ScenePlayer, FrameNumberStartsAtTheFirstFrameAndFollowsTime) {
    const SceneRange range{10u << 16, 150u << 16};
    EXPECT_EQ(sceneFrameAt(0, 400, range.startFixed), 10u << 16);
    EXPECT_EQ(sceneFrameAt(1000, 400, range.startFixed), (10u << 16) + 400000u);
    // A scene not starting at frame 0 lasts its range only.
    EXPECT_EQ(sceneLength(range, 400), (140u << 16) / 400);
}

TEST(ScenePlayer, PartsSetTheirCameraAndMaterials) {
    EXPECT_EQ(sceneParts[0].masterCameraId, 1u);
    EXPECT_EQ(sceneParts[1].masterCameraId, 1u);
    EXPECT_EQ(sceneParts[2].masterCameraId, 3u);
    EXPECT_EQ(sceneParts[0].textureMap, textureMapScene1);
    EXPECT_EQ(sceneParts[1].textureMap, textureMapScene2);
    EXPECT_EQ(sceneParts[2].textureMap, textureMapScene3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sceneParts[i].scene, &sceneDescriptors[i]);
    }
}

}  // namespace
