// The built `intro` program, run headless as a user runs it: its console output byte for byte
// and its exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProgramRun {
    int exitCode;
    std::string output;
};

ProgramRun runIntro(const std::string& arguments) {
    const std::string command =
        // The sound line follows the environment: run without the user's settings.
        "env -u ULTRASND -u BLASTER " + std::string(BINARY_DIR) + "/linux/intro --headless " +
        arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t n = 0;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

const std::string banner = "protected mode interface v2.274\n";
const std::string credit = "tirmak's contribution to the fjordcon'97 64k intro compo\n";
const std::string farewell = "and remember: we can do better..\n";

TEST(HeadlessRun, WholeShowPrintsItsLinesInOrderAndEndsWithTheFarewell) {
    const ProgramRun run = runIntro("--sound gus");
    EXPECT_EQ(run.exitCode, 0);
    // The progress line fills in place: 17 dots, 18 backspaces onto the first dot, then the
    // marks of the start-up steps; text mode starts a fresh line for the farewell.
    const std::string progress = "lumenstorm [.................]" + std::string(18, '\b');
    std::string noteMarks;
    for (int i = 0; i < 8; ++i) {
        noteMarks += "\u266B";  // 0Eh, the music-note glyph
    }
    const std::string precalculationMarks(7, 'o'), effectMapMarks(2, 'o');
    EXPECT_EQ(run.output, banner + credit +
                              "sound device: gravis ultrasound at port 240h irq 11\n" + progress +
                              noteMarks + precalculationMarks + effectMapMarks + "\n" + farewell);
}

TEST(HeadlessRun, TooLittleMemoryIsAFailure) {
    const ProgramRun run = runIntro("--memory 2940");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, banner + credit + "not enough upper memory.. (2944k required)\n");
}

}  // namespace
