// The tools' command lines: COMMAND --help, --option=value beside --option value.
#include <gmock/gmock.h>

#include <cstdio>
#include <string>

#include "tool_run.h"

namespace {

using tooltest::Outcome;
// Passes the whole command line on as one string, so options and their spacing reach the tool just
// as a test spells them. The tests look in the result's output field for help and for complaints
// about bad arguments alike.
Outcome run(const std::string& command) {
    return tooltest::runWithErrors(command);
}

const std::string contenttool = std::string(BINARY_DIR) + "/tools/contenttool";
const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";

TEST(ToolCommandLine, EveryCommandHasItsOwnHelp) {
    const struct {
        std::string tool;
        const char* command;
        const char* usage;
    } cases[] = {
        {introtool, "render-frame", "usage: introtool render-frame N FRAME OUT"},
        {introtool, "scene-dump", "usage: introtool scene-dump N FRAME"},
        {introtool, "music-trace", "usage: introtool music-trace [--ticks N]"},
        {contenttool, "compile-module", "usage: contenttool compile-module SCORE OUT"},
    };
    // Four commands with two spellings each make eight runs. The usage strings are matched as
    // prefixes: nothing may be printed ahead of them, while options listed after them can change
    // without failing here.
    for (const auto& c : cases) {
        for (const char* help : {" --help", " -h"}) {
            const Outcome outcome = run(c.tool + " " + c.command + help);
            EXPECT_EQ(outcome.exitCode, 0) << c.command;
            EXPECT_THAT(outcome.output, ::testing::StartsWith(c.usage)) << c.command;
            // One command's text, not the whole table.
            EXPECT_THAT(outcome.output, ::testing::Not(::testing::HasSubstr("commands:")));
        }
    }
    // Matched as one literal piece, so rewording or respacing this list in the help text fails the
    // test.
    EXPECT_THAT(run(introtool + " render-frame --help").output,
                ::testing::HasSubstr("75f, 75.0, 75.5"));
}

TEST(ToolCommandLine, OptionsTakeAnEqualsSignOrASpace) {
    const Outcome spaced = run(introtool + " music-trace --ticks 3");
    const Outcome joined = run(introtool + " music-trace --ticks=3");
    // Both exit codes are checked because two identical failures would also compare equal below.
    EXPECT_EQ(spaced.exitCode, 0);
    EXPECT_EQ(joined.exitCode, 0);
    EXPECT_EQ(joined.output, spaced.output);
    // Three ticks must print three lines; equality alone would also hold if both spellings ignored
    // the count.
    EXPECT_EQ(std::count(joined.output.begin(), joined.output.end(), '\n'), 3);
    // The value after '=' is checked as the spaced one is.
    EXPECT_THAT(run(introtool + " music-trace --ticks=x").output,
                ::testing::HasSubstr("--ticks takes a count, not 'x'"));
    // An '=' elsewhere is part of the argument: a file name stays whole.
    EXPECT_THAT(run(introtool + " music-trace --module a=b").output, ::testing::HasSubstr("a=b"));
}

}  // namespace
