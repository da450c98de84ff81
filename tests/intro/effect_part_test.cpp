// Both 2D effect parts on the emulated PC: the white first picture, the palette entries each
// part leaves alone or sets, the dissolve at its end, and the exact advance of partStartTick.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/all_tables.h"
#include "intro/clock.h"
#include "intro/effect_a.h"
#include "intro/effect_b.h"
#include "intro/screen.h"
#include "intro/timeline.h"
#include "music/sequencer.h"
#include "pc/machine.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"

namespace {

constexpr uint8_t overlayColour = 0xF8;
constexpr uint8_t dissolveColour = 0x10;
constexpr std::array<uint8_t, 3> entry0Before = {0x40, 0x80, 0xC0};

// What the part left behind, read after it returned.
struct PartResult {
    bool returned = false;
    uint32_t partStartTick = 0;
    uint32_t tickCount = 0;
};

// The part's start: partStartTick and how far tickCount is already past it.
uint32_t startTick = 0;
uint32_t startElapsed = 0;
void (*part)() = nullptr;
PartResult result;

void runPart() {
    flatDataSpace = pmi::dataSpace();
    buildAllTables();
    std::memset(regionAt<uint8_t>(region::overlayPicture), overlayColour, screenBytes);
    prepareOverlay();
    std::memset(regionAt<uint8_t>(region::dissolvePicture), dissolveColour, screenBytes);
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    uploadPalette(entry0Before.data(), 0, 1);
    partStartTick() = startTick;
    tickCount = startTick + startElapsed;
    // A run stopped early never reached stopMusic: start from a stopped timer.
    stopMusic();
    setTimerHook(timerTick);
    startMusic();
    platform::enableInterrupts();
    part();
    platform::disableInterrupts();
    result = {true, partStartTick(), tickCount};
    stopMusic();
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}

// Keeps the pictures the VGA scans out; stops the run after `limit` of them.
class Pictures : public platform::Frontend {
  public:
    Pictures(platform::Machine& machine, size_t limit) : machine_(machine), limit_(limit) {}
    void retrace(const platform::Picture& picture) override {
        if (picture.pixels == nullptr) {
            return;
        }
        shown.push_back(
            {std::vector<uint8_t>(picture.pixels, picture.pixels + screenBytes),
             std::vector<uint8_t>(picture.dac, picture.dac + platform::Picture::dacBytes)});
        if (shown.size() == limit_) {
            machine_.stop(3);
        }
    }
    struct Shown {
        std::vector<uint8_t> pixels;
        std::vector<uint8_t> dac;
    };
    std::vector<Shown> shown;

  private:
    platform::Machine& machine_;
    size_t limit_;
};

struct PartCase {
    const char* name;
    void (*play)();
    uint32_t length;
    const uint8_t* palette;  // DAC entry 1's colour first
    bool setsEntry0;         // effect B uploads its entry 0 unfaded
};

const PartCase partCases[] = {
    {"A", playEffectA, partLength::effectA, embeddedItem(EmbeddedItemId::effectAPalette), false},
    {"B", playEffectB, partLength::effectB, embeddedItem(EmbeddedItemId::effectBPalette) + 3, true},
};

std::vector<uint8_t> dacEntry(const std::vector<uint8_t>& dac, int entry) {
    return std::vector<uint8_t>(dac.begin() + entry * 3, dac.begin() + entry * 3 + 3);
}

std::vector<uint8_t> unfaded(const uint8_t* colour) {
    return {static_cast<uint8_t>(colour[0] >> 2), static_cast<uint8_t>(colour[1] >> 2),
            static_cast<uint8_t>(colour[2] >> 2)};
}

struct PartRun {
    int exitCode;
    std::vector<Pictures::Shown> shown;
};

// Plays the part on a machine of its own from `start` with `elapsed` ticks already gone; a
// limit > 0 stops the run after that many pictures.
PartRun runOnMachine(const PartCase& c, uint32_t start, uint32_t elapsed, size_t limit) {
    platform::MachineSettings settings;
    settings.dataSpaceKilobytes = 2944;
    platform::Machine machine(settings);
    Pictures pictures(machine, limit);
    machine.addFrontend(pictures);
    part = c.play;
    startTick = start;
    startElapsed = elapsed;
    result = {};
    const int exitCode = pmi::run(machine, runPart);
    return {exitCode, pictures.shown};
}

TEST(EffectPart, OpensWhiteWithEveryPixelOnAFadedEntry) {
    for (const PartCase& c : partCases) {
        const PartRun run = runOnMachine(c, 5000, 0, 3);
        EXPECT_EQ(run.exitCode, 3) << c.name;
        ASSERT_EQ(run.shown.size(), 3u) << c.name;
        // Retrace 1 finds the part's first palette upload (at elapsed 0) and still the mode
        // set's picture; the first frame's pixels are scanned out from retrace 2, when the
        // next frame has already faded a little further. The first frame's pixels through its
        // own palette:
        const std::vector<uint8_t>& firstPixels = run.shown[1].pixels;
        const std::vector<uint8_t>& firstDac = run.shown[0].dac;
        int notWhite = 0;
        for (uint8_t pixel : firstPixels) {
            notWhite += dacEntry(firstDac, pixel) != std::vector<uint8_t>{63, 63, 63};
        }
        EXPECT_EQ(notWhite, 0) << c.name;
        EXPECT_EQ(std::count(firstPixels.begin(), firstPixels.end(), 0), 0) << c.name;
        const std::vector<uint8_t> entry0 =
            c.setsEntry0 ? unfaded(c.palette - 3) : unfaded(entry0Before.data());
        EXPECT_EQ(dacEntry(firstDac, 0), entry0) << c.name;
        EXPECT_EQ(dacEntry(run.shown[2].dac, 0), entry0) << c.name;
    }
}

TEST(EffectPart, EndsByTimeAndAdvancesPartStartTickExactly) {
    for (const PartCase& c : partCases) {
        // A late start: the part begins 20 ticks before its end, so it plays a few frames,
        // and the delay is not added to the next part's origin.
        const PartRun run = runOnMachine(c, 70000, c.length - 20, 0);
        EXPECT_EQ(run.exitCode, 0) << c.name;
        ASSERT_TRUE(result.returned) << c.name;
        EXPECT_EQ(result.partStartTick, 70000 + c.length) << c.name;
        EXPECT_GE(result.tickCount, 70000 + c.length) << c.name;
        EXPECT_LT(result.tickCount, 70000 + c.length + 20) << c.name;
        ASSERT_GE(run.shown.size(), 2u) << c.name;
        // The last frame: the palette unfaded; effect A's dissolve is complete, over the
        // overlay's side and bottom lines too.
        const Pictures::Shown& last = run.shown.back();
        for (int entry : {1, 100, 150, 255}) {
            EXPECT_EQ(dacEntry(last.dac, entry), unfaded(c.palette + (entry - 1) * 3))
                << c.name << " entry " << entry;
        }
        const long dissolved =
            std::count(last.pixels.begin() + 80 * 320, last.pixels.end(), dissolveColour);
        EXPECT_EQ(dissolved, c.setsEntry0 ? 0 : 120 * 320) << c.name;
    }
}

}  // namespace
