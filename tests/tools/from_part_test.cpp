// intro --from-part: a run shown from the start of a part, with the music at that point; what
// it shows is what the whole run shows from there.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/common/files.h"

namespace {

namespace fs = std::filesystem;

struct Frame {
    uint64_t retrace, timeNs, interrupts;
};

std::vector<Frame> framesOf(const fs::path& dir) {
    std::ifstream in(dir / "frames.txt");
    std::vector<Frame> frames;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') {
            Frame f{};
            std::istringstream(line) >> f.retrace >> f.timeNs >> f.interrupts;
            frames.push_back(f);
        }
    }
    return frames;
}

std::string pictureName(uint64_t retrace) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(retrace));
    return name;
}

TEST(FromPart, ShowsThePartAsTheWholeRunDoes) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "from-part";
    fs::remove_all(dir);
    // Effect A begins 24,576 ticks after the music starts; the runs end shortly after.
    const std::string intro = std::string(INTRO_BINARY) + " --headless --keys 2000:space,36000:esc";
    ASSERT_EQ(
        tooltest::run(intro + " --record " + (dir / "whole").string() + " >/dev/null").exitCode, 0);
    ASSERT_EQ(
        tooltest::run(intro + " --from-part=2 --record " + (dir / "part").string() + " >/dev/null")
            .exitCode,
        0);
    const std::vector<Frame> whole = framesOf(dir / "whole");
    const std::vector<Frame> part = framesOf(dir / "part");
    ASSERT_GT(part.size(), 20u);
    ASSERT_LT(part.size(), whole.size());
    // The first picture shown is the first of the part: the ticks have passed its start, the
    // retrace before had not. Every picture from there is the whole run's, at the same time.
    const Frame first = part.front();
    size_t at = 0;
    while (at < whole.size() && whole[at].retrace < first.retrace) {
        ++at;
    }
    ASSERT_LT(at, whole.size());
    ASSERT_EQ(whole.size() - at, part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        ASSERT_EQ(part[i].retrace, whole[at + i].retrace);
        ASSERT_EQ(part[i].timeNs, whole[at + i].timeNs);
        ASSERT_EQ(tools::readFile((dir / "part" / pictureName(part[i].retrace)).string()),
                  tools::readFile((dir / "whole" / pictureName(whole[at + i].retrace)).string()))
            << part[i].retrace;
    }
    // The sound starts there too, with the music at that point.
    std::ifstream index(dir / "part" / "sound.txt");
    std::string name;
    uint64_t firstSampleNs = 0;
    ASSERT_TRUE(index >> name >> firstSampleNs);
    EXPECT_GE(firstSampleNs + 15'000'000, first.timeNs);
    EXPECT_LE(firstSampleNs, first.timeNs);
    EXPECT_GT(tools::readFile((dir / "part" / name).string()).size(), 44u + 4 * 44100);
}

TEST(FromPart, RefusesAPartThatIsNot) {
    for (const char* part : {"0", "6", "x"}) {
        const tooltest::Outcome outcome =
            tooltest::runWithErrors(std::string(INTRO_BINARY) + " --headless --from-part " + part);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_THAT(outcome.output, testing::HasSubstr("is not a part 1..5"));
    }
}

}  // namespace
