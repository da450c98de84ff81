// The main sequence on the emulated PC: memory check, title wait, Esc, time origins, exits.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/fatal_error.h"
#include "core/show_state.h"
#include "core/table_regions.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/run_show.h"
#include "intro/screen.h"
#include "intro/shutdown.h"
#include "intro/timeline.h"
#include "intro/title_picture.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "platform/bios.h"
#include "platform/ports.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"

namespace {

// Drives the show's main sequence on an emulated PC and checks what comes out: exit code, console
// text, the scanned-out picture, the start-up tables and the tick count. A test scripts key
// presses and a time limit in nanoseconds of emulated time, hands the settings to a new machine
// and runs an entry function on it through pmi::run. The tick count and the data space pointer are
// globals shared by the whole process, so results are read straight after a run and before the
// next one starts.
constexpr uint64_t ms = 1'000'000;
constexpr char farewell[] = "and remember: we can do better..";

struct ShowRun {
    int exitCode;
    std::string output;
    uint32_t ticks;
    uint64_t endNs;
};

// A limit of 0 does not stop the run: the whole-show test passes none and plays about two minutes
// of emulated time, so such a run has to end by a key, an error or the show's own end.
platform::MachineSettings settingsWith(std::vector<platform::ScriptedKey> keys,
                                       uint64_t timeLimitNs = 0) {
    platform::MachineSettings settings;
    settings.keys = std::move(keys);
    settings.timeLimitNs = timeLimitNs;
    return settings;
}

// The result is gathered before the machine is destroyed: the output is copied out of its console,
// and the global tickCount is taken before another run can change it.
ShowRun runWith(const platform::MachineSettings& settings, void (*entry)() = runShow) {
    platform::Machine machine(settings);
    const int exitCode = pmi::run(machine, entry);
    return {exitCode, machine.console().output(), tickCount, machine.now()};
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(ShowStart, MemoryCheckAcceptsExactly2944KilobytesAndFailsBelow) {
    platform::MachineSettings enough = settingsWith({}, 2000 * ms);
    enough.dataSpaceKilobytes = 2944;
    const ShowRun started = runWith(enough);
    EXPECT_EQ(started.exitCode, platform::Machine::timeLimitExitCode);  // waiting at the title
    EXPECT_NE(started.output.find("lumenstorm ["), std::string::npos);

    platform::MachineSettings tooLittle = enough;
    tooLittle.dataSpaceKilobytes = 2940;
    const ShowRun refused = runWith(tooLittle);
    EXPECT_EQ(refused.exitCode, 1);
    // Comparing the whole output also proves that the check comes before the progress line: no
    // "lumenstorm [" may appear.
    EXPECT_EQ(refused.output,
              "protected mode interface v2.274\n"
              "tirmak's contribution to the fjordcon'97 64k intro compo\n"
              "not enough upper memory.. (2944k required)\n");
}

// The last picture the VGA scanned out, with its DAC.
struct LastPicture : platform::Frontend {
    std::vector<uint8_t> pixels, dac;
    void retrace(const platform::Picture& picture) override {
        // A retrace without pixels keeps the previous picture. Pixels and DAC are replaced
        // together, so the two vectors belong to the same retrace.
        if (picture.pixels != nullptr) {
            pixels.assign(picture.pixels, picture.pixels + screenBytes);
            dac.assign(picture.dac, picture.dac + platform::Picture::dacBytes);
        }
    }
};

TEST(ShowStart, TitleShowsThePicturesPixelsWithItsPaletteOnTheDac) {
    platform::Machine machine(settingsWith({}, 2000 * ms));
    LastPicture shown;
    machine.addFrontend(shown);
    EXPECT_EQ(pmi::run(machine, runShow), platform::Machine::timeLimitExitCode);
    const uint8_t* title = embeddedItem(EmbeddedItemId::titleImage);
    ASSERT_EQ(shown.pixels.size(), screenBytes);
    EXPECT_TRUE(std::equal(shown.pixels.begin(), shown.pixels.end(), title + titlePixelsOffset));
    for (size_t i = 0; i < platform::Picture::dacBytes; ++i) {
        // The stored palette has 8-bit components and the DAC takes 6 bits, so 255 becomes 63.
        ASSERT_EQ(shown.dac[i], title[titlePaletteOffset + i] >> 2) << "component " << i;
    }
}

// The tables a start-up builds up to the title wait: the noise map and texture 2 carry the
// random generator's whole sequence.
std::vector<uint8_t> startUpTables() {
    platform::Machine machine(settingsWith({}, 2000 * ms));
    EXPECT_EQ(pmi::run(machine, runShow), platform::Machine::timeLimitExitCode);
    // The tables lie in the data space, so their bytes are copied while the machine still exists.
    std::vector<uint8_t> tables(noiseMap(), noiseMap() + mapBytes);
    tables.insert(tables.end(), texture(2), texture(2) + mapBytes);
    return tables;
}

TEST(ShowStart, ASecondRunInOneProcessBuildsTheSameTables) {
    const std::vector<uint8_t> first = startUpTables();
    EXPECT_TRUE(startUpTables() == first) << "the generator did not start again from its seed";
}

TEST(ShowStart, TitleWaitIgnoresTheReleaseCodeLeftInThePort) {
    // No key at all: the port holds the break code of Enter, and the title stays.
    const ShowRun run = runWith(settingsWith({}, 3000 * ms));
    EXPECT_EQ(run.exitCode, platform::Machine::timeLimitExitCode);
    EXPECT_EQ(run.ticks, 0u);
}

TEST(ShowEscape, EscDuringTheTitleOnlyStartsTheShow) {
    const ShowRun run = runWith(settingsWith(
        {{1000 * ms, platform::scanCodeEscape}, {3000 * ms, platform::scanCodeEscape}}));
    EXPECT_EQ(run.exitCode, 0);
    // The show ran from the first Esc to the second: about 2 s of ticks at 800.26 per second.
    EXPECT_GT(run.ticks, 1500u);
    EXPECT_LT(run.ticks, 1700u);
    EXPECT_EQ(occurrences(run.output, farewell), 1u);
}

// A run cut off by its time limit mid-show leaves the timer's vector set in that machine; the
// next run in the process must still install it in its own.
TEST(ShowEscape, ARunAfterOneCutOffMidShowStillCountsTicks) {
    const ShowRun cut = runWith(settingsWith({{1000 * ms, platform::scanCodeEscape}}, 2000 * ms));
    // Unless the first run was really stopped while its timer was counting, the second run would
    // prove nothing, so these two are asserted.
    ASSERT_EQ(cut.exitCode, platform::Machine::timeLimitExitCode);
    ASSERT_GT(cut.ticks, 0u);
    // The 6 s limit turns a show that never ends into a wrong exit code instead of an endless run.
    const ShowRun next = runWith(settingsWith(
        {{1000 * ms, platform::scanCodeEscape}, {3000 * ms, platform::scanCodeEscape}}, 6000 * ms));
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_GT(next.ticks, 1500u);
    EXPECT_LT(next.ticks, 1700u);
}

TEST(ShowEscape, EscDuringAPartEndsTheShowOnceAndOtherKeysChangeNothing) {
    const ShowRun run = runWith(settingsWith({{1000 * ms, platform::scanCodeSpace},
                                              {2000 * ms, platform::scanCodeEnter},
                                              {2500 * ms, platform::scanCodeSpace},
                                              {4000 * ms, platform::scanCodeEscape},
                                              {4050 * ms, platform::scanCodeEscape}}));
    EXPECT_EQ(run.exitCode, 0);
    // The first Esc at 4 s must take effect within 200 ms; the farewell count below shows that the
    // second one, 50 ms later, does not run the exit again.
    EXPECT_LT(run.endNs, 4200 * ms);
    EXPECT_GT(run.ticks, 2300u);  // the keys at 2 and 2.5 s did not end it
    EXPECT_EQ(occurrences(run.output, farewell), 1u);
    const size_t last = run.output.rfind(farewell);
    EXPECT_EQ(run.output.substr(last), std::string(farewell) + "\n");
}

void failWithSceneData() {
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    reportFatalError("invalid master camera\r\n");
}

TEST(FatalError, PrintsItsMessageInTextModeAndExitsAsAFailure) {
    platform::Machine machine(settingsWith({}));
    EXPECT_EQ(pmi::run(machine, failWithSceneData), 1);
    EXPECT_EQ(machine.videoMode(), platform::videoModeText80x25);
    EXPECT_EQ(machine.console().output(),
              "protected mode interface v2.274\ninvalid master camera\n");
}

// Samples of (tickCount, partStartTick) taken while the whole show runs.
struct Sample {
    uint32_t ticks;
    uint32_t origin;
};

TEST(WholeShow, PartsStartAtTheirTimeOriginsAndTheShowEndsAfterAllFive) {
    platform::MachineSettings settings = settingsWith({{500 * ms, platform::scanCodeSpace}});
    platform::Machine machine(settings);
    std::vector<Sample> samples;
    // The callback books its own next call every 250 ms, which needs a named std::function. It
    // holds itself, the machine and the samples by reference, so all three must live until the run
    // is over.
    std::function<void()> sample = [&] {
        if (flatDataSpace != nullptr && tickCount > 0) {
            samples.push_back({tickCount, partStartTick()});
        }
        machine.schedule(machine.now() + 250 * ms, sample);
    };
    machine.schedule(1000 * ms, sample);
    const int exitCode = pmi::run(machine, runShow);
    EXPECT_EQ(exitCode, 0);
    // Scene 1, effect A, scene 2, effect B, scene 3, and the end.
    const std::vector<uint32_t> origins(std::begin(partOrigins), std::end(partOrigins));
    EXPECT_EQ(origins, (std::vector<uint32_t>{0, 24576, 36826, 60686, 70686, 96386}))
        << "the music's patterns and the scenes' frame ranges were made for these";
    // A part may end up to a frame late: 800.26 / 70.086 = 11.4, rounded up. With origin 0, ticks
    // up to 24587 pass.
    constexpr uint32_t oneFrame = 12;  // 800.26 ticks per second over 70.086 frames
    std::set<uint32_t> seen;
    for (const Sample& s : samples) {
        const auto at = std::find(origins.begin(), origins.end(), s.origin);
        ASSERT_NE(at, origins.end()) << "origin " << s.origin << " at tick " << s.ticks;
        // The last origin marks the end, so a sample may not carry it; this also keeps *(at + 1)
        // below inside the vector.
        ASSERT_LT(at + 1, origins.end());
        EXPECT_GE(s.ticks, *at);
        EXPECT_LT(s.ticks, *(at + 1) + oneFrame) << "origin " << s.origin;
        seen.insert(s.origin);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(partStartTick(), partLength::show);
    EXPECT_GE(tickCount, partLength::show);
    // The show must stop within 20 ticks, about 25 ms, of its full length.
    EXPECT_LT(tickCount, partLength::show + 20);
}

}  // namespace
