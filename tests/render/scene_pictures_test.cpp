// The three scenes of the show at fixed frame numbers, rendered headless as render-frame does,
// compared with their reference pictures; and render-frame itself, run as a maker runs it.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "intro/all_tables.h"
#include "intro/scene_player.h"
#include "reference_images.h"
#include "render/depth_buffer.h"
#include "tools/common/files.h"

namespace render_test {
namespace {

// Renders stills into one data space shared by the whole suite and checks them against stored
// hashes, against each other and against what the introtool program writes. The space and its
// tables are made once, before the first test, and each test then draws over what the previous one
// left. That works because a still depends on its scene and frame number alone, which one of the
// tests checks directly. frame() and palette() copy the present contents, so they are called after
// the still is drawn.
class ScenePictures : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        space_ = new std::vector<uint8_t>(region::requiredSize);
        flatDataSpace = space_->data();
        buildAllTables();
    }
    static void TearDownTestSuite() {
        flatDataSpace = nullptr;
        delete space_;
    }
    // The pointer is a global that other fixtures set and clear too, so each test points it at the
    // suite's space again.
    void SetUp() override { flatDataSpace = space_->data(); }
    static std::vector<uint8_t> frame() {
        return {space_->begin() + region::frameBuffer,
                space_->begin() + region::frameBuffer + 64000};
    }
    static std::array<uint8_t, 768> palette() {
        std::array<uint8_t, 768> colours{};
        std::copy(scenePalette(), scenePalette() + 768, colours.begin());
        return colours;
    }

    static std::vector<uint8_t>* space_;
};
std::vector<uint8_t>* ScenePictures::space_ = nullptr;

struct Still {
    int scene;
    // The high 16 bits are the whole frame and the low 16 the fraction: 0x4B8000 is 75 + 0x8000 /
    // 65536 = 75.5.
    uint32_t frame;  // 16.16
    const char* name;
};

const Still stills[] = {
    {1, 0x000000, "scene1-frame-0"},      {1, 0x4B8000, "scene1-frame-75.5"},
    {1, 0x95C000, "scene1-frame-149.75"}, {2, 0x000000, "scene2-frame-0"},
    {2, 0x3C4000, "scene2-frame-60.25"},  {2, 0x95FFFF, "scene2-frame-149.99"},
    {3, 0x000000, "scene3-frame-0"},      {3, 0x648000, "scene3-frame-100.5"},
    {3, 0xC78000, "scene3-frame-199.5"},
};

TEST_F(ScenePictures, ReferenceStillsOfTheThreeScenes) {
    for (const Still& still : stills) {
        SCOPED_TRACE(still.name);
        SceneRange range{};
        // A refused still ends the whole test, while a mismatch in expectReference is a non-fatal
        // failure and the loop goes on to the next still.
        ASSERT_TRUE(renderSceneStill(sceneParts[still.scene - 1], still.frame, range));
        expectReference(still.name, frame(), palette(), ReviewSize::half);
    }
}

TEST_F(ScenePictures, StillsDependOnTheFrameAloneNotOnWhatWasDrawnBefore) {
    SceneRange range{};
    ASSERT_TRUE(renderSceneStill(sceneParts[1], 0x3C4000, range));
    const std::vector<uint8_t> first = frame();
    // Another scene is drawn in between so that leftover pixels, depths or scene state would show
    // in the second copy.
    ASSERT_TRUE(renderSceneStill(sceneParts[0], 0x4B8000, range));
    // Frames of a played part leave the stamp schedule elsewhere.
    for (int i = 0; i < 57; ++i) {
        stepDepthBuffer();
    }
    ASSERT_TRUE(renderSceneStill(sceneParts[1], 0x3C4000, range));
    EXPECT_EQ(frame(), first);
}

TEST_F(ScenePictures, FramesOutsideTheSceneDrawNothing) {
    SceneRange range{};
    // The end is exclusive: frame 150 is the first one refused. The range is filled in even when
    // nothing is drawn.
    EXPECT_FALSE(renderSceneStill(sceneParts[0], 150u << 16, range));
    EXPECT_EQ(range.startFixed, 0u);
    EXPECT_EQ(range.endFixed, 150u << 16);
    EXPECT_FALSE(renderSceneStill(sceneParts[2], 200u << 16, range));
    EXPECT_EQ(range.endFixed, 200u << 16);
}

int runIntrotool(const std::string& arguments) {
    const std::string command =
        std::string(BINARY_DIR) + "/tools/introtool/introtool " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // A child ended by a signal has no exit code; it gives -1, which matches neither the 0 nor the
    // 1 the test expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ScenePictures, RenderFrameWritesTheStillAndRefusesBadArguments) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "render-frame-test";
    // Output left by an earlier run must go first, or the checks for the files could pass without
    // the tool having written them.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string out = (dir / "still").string();
    // 6586368 is 100.5 * 65536, so this is scene 3 at frame 100.5. The tool draws in its own
    // process, and the same still is then drawn here for comparison.
    ASSERT_EQ(runIntrotool("render-frame 3 6586368 " + out), 0);
    SceneRange range{};
    ASSERT_TRUE(renderSceneStill(sceneParts[2], 6586368, range));
    EXPECT_EQ(tools::readFile(out + ".bin"), frame());
    EXPECT_TRUE(std::filesystem::exists(out + ".png"));

    // Scenes 0 and 4 lie outside 1 to 3, 9830400 is 150 << 16 and so the excluded end of scene 1,
    // and 99999999999 does not fit in 32 bits.
    for (const char* bad : {"0 0", "4 0", "1 9830400", "2 x", "3 -1", "1 99999999999"}) {
        EXPECT_EQ(runIntrotool(std::string("render-frame ") + bad + " " + out), 1) << bad;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace render_test
