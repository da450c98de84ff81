// introtool gus-trace: the Gravis driver's register writes, voice by voice, tick by tick.
#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/common/files.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

TEST(GusTrace, EachVoiceWritesWhenItsChannelPlays) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "gus-trace";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string score = (dir / "song.score").string();
    // Channel 1 starts a note at row 0 and stops it at row 1; channel 0 plays from row 2 with
    // the synthesis, which rewrites its 256-byte loop in the card's memory on every tick.
    tools::writeFileAtomically(score, std::string("title trace\nchannels 2\npan 3 12\n"
                                                  "instrument 1 tone kind=cycle length=256\n"
                                                  "pattern a\n00 | --- .. .. ... | C-4 01 64 ...\n"
                                                  "01 | --- .. .. ... | === .. .. ...\n"
                                                  "02 | C-5 01 32 M10\nend\norder a\n"));
    const std::string item = (dir / "song.item").string();
    const std::string contenttool = std::string(BINARY_DIR) + "/tools/contenttool";
    ASSERT_EQ(
        tooltest::runWithErrors(contenttool + " compile-module " + score + " " + item).exitCode, 0);
    const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";
    const tooltest::Outcome trace =
        tooltest::run(introtool + " gus-trace --ticks 14 --module " + item);
    ASSERT_EQ(trace.exitCode, 0);
    std::vector<std::string> ticks;
    std::istringstream lines(trace.output);
    for (std::string line; std::getline(lines, line);) {
        ticks.push_back(line);
    }
    ASSERT_EQ(ticks.size(), 14u);
    // Row 0: only voice 1, its pan (12), its pitch and its ramp up.
    EXPECT_THAT(ticks[0], HasSubstr("{\"tick\":0,\"voices\":[{\"voice\":1,\"writes\":["));
    EXPECT_THAT(ticks[0], HasSubstr("\"0C:0C\""));
    EXPECT_THAT(ticks[0], HasSubstr("\"01:"));
    EXPECT_THAT(ticks[0], testing::Not(HasSubstr("\"voice\":0")));
    EXPECT_THAT(ticks[0], HasSubstr("\"dramWrites\":0"));
    // Row 1 (tick 6): the note-off ramps voice 1 down.
    EXPECT_THAT(ticks[6], HasSubstr("{\"voice\":1,\"writes\":[\"0D:03\""));
    // Row 2 (tick 12): voice 0 starts, and the synthesis writes 256 bytes of sample memory.
    EXPECT_THAT(ticks[12], HasSubstr("{\"voice\":0,"));
    EXPECT_THAT(ticks[12], HasSubstr("\"dramWrites\":256"));
    // The same run gives the same trace.
    EXPECT_EQ(tooltest::run(introtool + " gus-trace --ticks=14 --module " + item).output,
              trace.output);
}

}  // namespace
