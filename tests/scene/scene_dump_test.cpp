// introtool scene-dump: the engine's state as JSON, with floats that read back bit for bit.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>

#include "data/embedded.h"
#include "intro/scene_player.h"
#include "scene/frame.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// Runs introtool as a separate process and compares the JSON it prints with state computed in this
// process. The first test prepares the same scene and frame here, then walks the output with one
// offset that only moves forward, so it depends on the order in which objects, view matrix and
// projection scales are printed. The others check which scene and frame arguments are refused and
// which spellings mean the same frame. Error output is merged into the result, so refusal messages
// can be matched too.
std::string run(const std::string& arguments) {
    const std::string command =
        std::string(BINARY_DIR) + "/tools/introtool/introtool " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        // The buffer has no terminating zero, so the length read is passed along.
        out.append(buffer, n);
    }
    pclose(pipe);
    return out;
}

// The floats of the JSON array that follows key, from offset on.
std::vector<float> floatsAfter(const std::string& json, const std::string& key, size_t& offset) {
    // Leaves offset at the key found, where the caller's next search begins.
    offset = json.find("\"" + key + "\": ", offset);
    EXPECT_NE(offset, std::string::npos) << key;
    std::vector<float> values;
    // The 4 covers two quotes, the colon and the space.
    const char* p = json.c_str() + offset + key.size() + 4;
    const bool list = *p == '[';
    p += list ? 1 : 0;
    // A list goes on as long as a comma follows a number. A plain number ends after one pass,
    // giving a vector of one.
    do {
        char* end;
        values.push_back(std::strtof(p, &end));
        p = end;
    } while (list && *p++ == ',');
    return values;
}

class SceneDumpTest : public SceneTest {};

TEST_F(SceneDumpTest, PrintsTheStateAfterTheFrameBitForBit) {
    const uint32_t frame = 2523136;  // 38.5
    const std::string json = run("scene-dump 2 " + std::to_string(frame));
    // sceneParts counts from 0 while the tool counts from 1, so entry 1 belongs to scene 2.
    masterCameraId = sceneParts[1].masterCameraId;
    prepareScene(embeddedItem(EmbeddedItemId::scene2Mesh) + mediaChunkHeaderSize,
                 embeddedItem(EmbeddedItemId::scene2Keyframer) + mediaChunkHeaderSize,
                 embeddedItemSize(EmbeddedItemId::scene2Keyframer) - mediaChunkHeaderSize);
    evaluateSceneFrame(frame);

    size_t at = 0;
    const SceneObject* objects = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i) {
        const SceneObject& o = objects[i];
        // The comma after the number keeps object 1 from matching object 10.
        at = json.find("{\"number\": " + std::to_string(o.objectNumber) + ",", at);
        ASSERT_NE(at, std::string::npos) << "object " << o.objectNumber;
        const std::vector<float> local = floatsAfter(json, "localMatrix", at);
        ASSERT_EQ(local.size(), 16u);
        // Comparing bytes also tells 0 from -0, which == treats as equal.
        EXPECT_EQ(std::memcmp(local.data(), &o.localMatrix, 64), 0) << "object " << o.objectNumber;
    }
    const std::vector<float> view = floatsAfter(json, "viewMatrix", at);
    ASSERT_EQ(view.size(), 16u);
    EXPECT_EQ(std::memcmp(view.data(), &viewMatrix, 64), 0);
    EXPECT_EQ(floatsAfter(json, "projScaleH", at)[0], projScaleH);
    EXPECT_EQ(floatsAfter(json, "projScaleV", at)[0], projScaleV);
}

TEST_F(SceneDumpTest, RefusesScenesAndFramesThatAreNot) {
    EXPECT_THAT(run("scene-dump 0 0"), ::testing::HasSubstr("N must be 1, 2 or 3"));
    // Two of these are too large for 32 bits: 4294967296 is 2^32 itself, and 65536f means 65536 *
    // 65536, the same value.
    for (const char* frame : {"-5", "4294967296", "75ff", "1.2.3", ".", "f", "65536f", "7e1"}) {
        EXPECT_THAT(run(std::string("scene-dump 1 ") + frame),
                    ::testing::HasSubstr("FRAME is a 16.16 frame number"))
            << frame;
    }
}

// A frame number with a point or an f is the same frame as its 16.16 value.
TEST_F(SceneDumpTest, TakesWholeFrameNumbers) {
    const std::string fixed = run("scene-dump 2 2523136");
    ASSERT_THAT(fixed, ::testing::HasSubstr("\"frame\": 2523136"));
    for (const char* frame : {"38.5", "38.50"}) {
        EXPECT_EQ(run(std::string("scene-dump 2 ") + frame), fixed) << frame;
    }
    // 75 * 65536 = 4915200; without the f or the point, 75 would be a raw 16.16 value.
    EXPECT_THAT(run("scene-dump 2 75f"), ::testing::HasSubstr("\"frame\": 4915200"));
    EXPECT_THAT(run("scene-dump 2 75."), ::testing::HasSubstr("\"frame\": 4915200"));
}

}  // namespace
}  // namespace scenetest
