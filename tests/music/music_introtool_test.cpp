// introtool music-trace and the music tables of dump-tables, run as a maker runs them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/common/files.h"

namespace {

namespace fs = std::filesystem;

// Runs the built introtool binary through a shell and checks what it prints and writes. For
// music-trace, outputLines collects standard output line by line and field cuts single values out
// of each line as text, so numbers are compared as strings. For dump-tables, the tool fills a
// temporary directory, and the files are then checked for their size and for a few bytes at chosen
// offsets.
const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";

// Reads to end of file before pclose, so the tool cannot block on a full pipe. Text after the last
// newline is dropped, and a run ended by a signal gives -1.
std::vector<std::string> outputLines(const std::string& arguments, int* exitCode) {
    FILE* pipe = popen((introtool + " " + arguments + " 2>/dev/null").c_str(), "r");
    std::vector<std::string> lines;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    const int status = pclose(pipe);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return lines;
}

// Takes the first match, and the quotes around the key keep tick from matching tickInRow. A
// missing key gives an empty string.
std::string field(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "\":");
    if (at == std::string::npos) {
        return "";
    }
    // The 3 covers two quotes and the colon: for tick the value starts 7 characters on.
    const size_t from = at + key.size() + 3;
    return line.substr(from, line.find_first_of(",}]", from) - from);
}

TEST(MusicTrace, OneLinePerTickWithTheSequencersNames) {
    int exitCode = -1;
    const std::vector<std::string> lines = outputLines("music-trace --ticks 13", &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_EQ(lines.size(), 13u);
    // At 6 ticks a row, tick 12 is row 2, tick 0 in the row.
    for (size_t t = 0; t < lines.size(); ++t) {
        EXPECT_EQ(field(lines[t], "tick"), std::to_string(t));
        EXPECT_EQ(field(lines[t], "tickInRow"), std::to_string(t % 6));
        EXPECT_EQ(field(lines[t], "rowInPattern"), std::to_string(t / 6));
        EXPECT_EQ(field(lines[t], "orderCursor"), "0");
        EXPECT_EQ(field(lines[t], "speed"), "6");
    }
    // The synth on channel 0 starts on the first tick with its synthesis waveform effect.
    EXPECT_EQ(field(lines[0], "channel"), "0");
    EXPECT_EQ(field(lines[0], "triggerTick"), "0");
    EXPECT_EQ(field(lines[0], "effect"), "13");
    for (const char* key : {"note", "period", "basePeriod", "volume", "outputVolume", "param",
                            "synthWave", "synthStretch", "synthGain"}) {
        EXPECT_NE(field(lines[0], key), "") << key;
    }
    outputLines("music-trace --ticks many", &exitCode);
    EXPECT_EQ(exitCode, 1);
}

TEST(DumpTables, WritesTheMusicTablesFromTheShowsLoading) {
    const fs::path dir = fs::temp_directory_path() / "introtool-music-tables";
    // Files left by an earlier run could otherwise satisfy the check.
    fs::remove_all(dir);
    ASSERT_EQ(
        std::system((introtool + " dump-tables " + dir.string() + " >/dev/null 2>&1").c_str()), 0);
    tooltest::expectFiles(dir, {
                                   {"waveform-bank.bin", 65536, 0, {0, 1, 3, 4}},
                                   {"waveform-bank.bin", 65536, 255 * 256, {0, 43, 75, 87}},
                                   // C-4: 1712
                                   {"period-table.bin", 384, 48 * 4, {0xB0, 0x06, 0, 0}},
                                   // random: 0, -32
                                   {"mod-waveforms.bin", 512, 3 * 128, {0, 0, 0xE0, 0xFF}},
                               });
    fs::remove_all(dir);
}

}  // namespace
