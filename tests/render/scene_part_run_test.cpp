// A 3D part played on the emulated PC with the virtual clock: where it ends, what it hands on to
// the next part, and its first picture.
#include <gtest/gtest.h>

#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "hardware/pic.h"
#include "intro/all_tables.h"
#include "intro/clock.h"
#include "intro/scene_player.h"
#include "pc/machine.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "render/depth_buffer.h"
#include "scene/scene_state.h"
#include "tests/intro/test_timer.h"

namespace render_test {
namespace {

// The run's set-up and what it leaves for the test (the entry takes no arguments).
struct PartRun {
    int scene = 1;
    uint32_t lead = 0;  // ticks of the part already gone when it starts
    uint32_t originBefore = 0;
    uint32_t originAfter = 0;
    uint32_t tickAtEnd = 0;
    uint32_t lastFrame = 0;  // the last frame drawn
    bool ended = false;
    std::vector<uint8_t> palette;  // ScenePalette as the tables left it
};
PartRun run;

void playPart() {
    flatDataSpace = pmi::dataSpace();
    tickCount = 0;
    buildAllTables();
    run.palette.assign(scenePalette(), scenePalette() + 768);
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    testing_timer::start();  // IRQ 0 at 800.26 per second, feeding tickCount
    pc_chips::setMasterMask(static_cast<uint8_t>(~hardware::pic::maskBit(0)));  // only IRQ 0
    platform::enableInterrupts();
    initDepthBuffer();

    partStartTick() = tickCount - run.lead;
    run.originBefore = partStartTick();
    playScenePart(sceneParts[run.scene - 1]);
    run.tickAtEnd = tickCount;
    run.lastFrame = currentFrame;
    run.originAfter = partStartTick();
    run.ended = true;
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}

class Pictures : public platform::Frontend {
  public:
    void retrace(const platform::Picture& picture) override {
        if (picture.pixels != nullptr) {
            dacs.emplace_back(picture.dac, picture.dac + platform::Picture::dacBytes);
        }
    }
    std::vector<std::vector<uint8_t>> dacs;
};

class ScenePartRun : public ::testing::Test {
  protected:
    int play(int scene, uint32_t lead, uint64_t timeLimitNs = 0) {
        run = PartRun{};
        run.scene = scene;
        run.lead = lead;
        platform::MachineSettings settings;
        settings.dataSpaceKilobytes = region::requiredSize / 1024;
        settings.timeLimitNs = timeLimitNs;
        platform::Machine machine(settings);
        machine.addFrontend(pictures_);
        const int code = pmi::run(machine, playPart);
        flatDataSpace = nullptr;
        return code;
    }
    Pictures pictures_;
};

// Each scene started shortly before its end: it ends at the first frame whose time reaches the
// scene's last frame and advances the time origin by its whole length, the remainder dropped.
TEST_F(ScenePartRun, EndsOnTimeAndHandsItsLengthOn) {
    struct Case {
        int scene;
        uint32_t endsAt;
        uint32_t advance;
        uint32_t lastFrame;
    };
    for (const Case& c :
         {Case{1, 24576, 24576, 150}, Case{2, 23861, 23860, 150}, Case{3, 25701, 25700, 200}}) {
        SCOPED_TRACE(c.scene);
        ASSERT_EQ(play(c.scene, c.endsAt - 60), 0);
        ASSERT_TRUE(run.ended);
        const uint32_t elapsed = run.tickAtEnd - run.originBefore;
        EXPECT_GE(elapsed, c.endsAt);
        EXPECT_LT(elapsed, c.endsAt + 30) << "the loop went on after the last frame";
        EXPECT_EQ(run.originAfter - run.originBefore, c.advance);
        // The frames drawn stop short of the last keyframer frame.
        EXPECT_LT(run.lastFrame, c.lastFrame << 16);
        EXPECT_GT(run.lastFrame,
                  (c.lastFrame << 16) - 30 * sceneDescriptors[c.scene - 1].frameRate);
        EXPECT_GT(pictures_.dacs.size(), 3u);
    }
}

// The first picture of a part is all white; the fade is over after 381 ticks.
TEST_F(ScenePartRun, OpensWhiteAndFadesIn) {
    ASSERT_EQ(play(1, 0, 700'000'000), platform::Machine::timeLimitExitCode);
    ASSERT_GT(pictures_.dacs.size(), 40u);
    const std::vector<uint8_t> white(768, 63);
    EXPECT_EQ(pictures_.dacs[0], white);
    std::vector<uint8_t> unfaded(768);
    for (int i = 0; i < 768; ++i) {
        unfaded[i] = static_cast<uint8_t>(run.palette[i] >> 2);
    }
    EXPECT_EQ(pictures_.dacs.back(), unfaded);
}

}  // namespace
}  // namespace render_test
