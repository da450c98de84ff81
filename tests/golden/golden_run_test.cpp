// The whole headless run on each sound card, compared with the stored record: the console,
// every presented picture with its retrace, and the sound (run_record.h, README.md).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "intro/run_show.h"
#include "linux/command_line.h"
#include "pc/machine.h"
#include "pmi/emulated_interface.h"
#include "run_record.h"
#include "tools/common/files.h"

namespace {

// Runs the show headless once per sound card name and turns each run into text, which is compared
// with a file named after the card. Each call of wholeRun builds its own machine and record, so
// one card's run leaves nothing behind in those objects for the next. The test then either stores
// the text or compares it, and firstDifference serves only to word a failure.
const std::filesystem::path recordDirectory =
    std::filesystem::path(SOURCE_DIR) / "tests" / "golden" / "records";

// What `intro --headless --sound CARD` does, with the host's recorder replaced by the record.
std::string wholeRun(const std::string& card) {
    const std::vector<std::string> arguments = {"--headless", "--sound", card};
    const platform::CommandLine line = platform::parseCommandLine(arguments);
    platform::Machine machine(platform::machineSettings(line, {}));
    golden::RunRecord record;
    // The record is both frontend and audio sink, and is attached before the run starts so that it
    // misses no picture or sound format.
    machine.addFrontend(record);
    machine.audio().addSink(record);
    const int exitCode = pmi::run(machine, runShow);
    // This heading is part of the compared text, so a change to its wording makes every stored
    // record differ.
    return "# intro --headless --sound " + card + "\n" +
           record.text(exitCode, machine.console().output());
}

// The first line where two records part, with its number.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string lineA, lineB;
    // Both texts advance together, so one number fits both. When one text is a prefix of the
    // other, the shorter side shows as "(end)".
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) {
            return "none";
        }
        if (!moreA || !moreB || lineA != lineB) {
            return "line " + std::to_string(number) + ":\n  stored: " + (moreA ? lineA : "(end)") +
                   "\n  run:    " + (moreB ? lineB : "(end)");
        }
    }
}

class GoldenRun : public testing::TestWithParam<const char*> {};

TEST_P(GoldenRun, MatchesTheStoredRecord) {
    const std::string card = GetParam();
    const std::string actual = wholeRun(card);
    const std::string path = (recordDirectory / (card + ".txt")).string();
    // Setting the variable to anything, even an empty value, stores the new text and ends the test
    // without a comparison.
    if (std::getenv("GOLDEN_WRITE_RECORDS") != nullptr) {
        tools::writeFileAtomically(path, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing (see its README)";
    const std::string expected = tools::readTextFile(path);
    if (expected != actual) {
        // The differing run goes under the build directory, so the stored record stays as it was.
        const std::filesystem::path actualPath =
            std::filesystem::path(BINARY_DIR) / "golden-actual" / (card + ".txt");
        tools::makeDirectories(actualPath.parent_path().string());
        tools::writeFileAtomically(actualPath.string(), actual);
        FAIL() << "the run differs from " << path << " first at "
               << firstDifference(expected, actual) << "\n(the whole run is in " << actualPath
               << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, GoldenRun, testing::Values("none", "gus", "sb"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The card becomes the test's name suffix, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param);
                         });

}  // namespace
