// Every tool command given a bad file: one line on standard error that names the file and the
// place, exit code 1, and the output it would have written left as it was, with no temporary
// file beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string errors;
};

// Runs a shell command line, standard output discarded, standard error captured.
Outcome run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1 >/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::string errors;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        errors.append(buffer, n);
    }
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors};
}

const std::string contenttool = std::string(BINARY_DIR) + "/tools/contenttool";
const std::string introtool = std::string(BINARY_DIR) + "/tools/introtool/introtool";
const std::string pictures = std::string(SOURCE_DIR) + "/data/pictures/";
const std::string items = std::string(BINARY_DIR) + "/data/items/";

// A small PNG: 8x8 of one palette entry.
std::vector<uint8_t> smallIndexedPng(uint8_t value) {
    tools::IndexedImage image;
    image.width = 8;
    image.height = 8;
    image.pixels.assign(64, value);
    return tools::encodeIndexedPng(image);
}

std::vector<uint8_t> text(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A module item whose module length runs past the file.
std::vector<uint8_t> truncatedModuleItem() {
    std::vector<uint8_t> item(40, 0);
    item[24] = 0x00;
    item[25] = 0x10;  // 4096 bytes claimed
    return item;
}

// The first part of an embedded chunk: its records promise more than the file holds.
std::vector<uint8_t> truncatedChunk(const std::string& item, size_t bytes) {
    std::vector<uint8_t> chunk = tools::readFile(items + item);
    chunk.resize(std::min(chunk.size(), bytes));
    return chunk;
}

struct BadInputCase {
    const char* name;
    std::string tool;
    // Arguments; BAD is the bad file, OUT the output, OUT2 a second output.
    std::string arguments;
    std::vector<uint8_t> bad;
    const char* place;  // what the line says after the file's name
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("bad-input-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

std::string substitute(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) {
        s.replace(at, from.size(), to);
    }
    return s;
}

TEST_P(BadInput, OneLineNamingTheFileAndThePlaceExitOneOutputsUntouched) {
    const BadInputCase& c = GetParam();
    const std::string bad = (dir_ / "bad.input").string();
    tools::writeFileAtomically(bad, c.bad);
    const std::vector<std::string> outputs = {(dir_ / "out").string(), (dir_ / "out2").string()};
    for (const std::string& out : outputs) {
        tools::writeFileAtomically(out, std::string("earlier output"));
    }
    std::string arguments = substitute(c.arguments, "OUT2", outputs[1]);
    arguments = substitute(arguments, "OUT", outputs[0]);
    arguments = substitute(arguments, "BAD", bad);

    const Outcome outcome = run(c.tool + " " + arguments);
    EXPECT_EQ(outcome.exitCode, 1);
    ASSERT_FALSE(outcome.errors.empty());
    EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1)
        << "one line: " << outcome.errors;
    EXPECT_NE(outcome.errors.find(bad + c.place), std::string::npos) << outcome.errors;
    for (const std::string& out : outputs) {
        EXPECT_EQ(tools::readTextFile(out), "earlier output");
    }
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tools, BadInput,
    ::testing::Values(BadInputCase{"score", contenttool, "compile-module BAD OUT",
                                   text("title x\ntempo 125\nspeed 0\n"), ":3: "},
                      BadInputCase{"scene", contenttool, "scene-compile BAD OUT OUT2",
                                   text("frames 0 10\nmaster 1\nbogus 3\n"), ":3: "},
                      BadInputCase{"palette_ramps", contenttool, "palette-slices BAD OUT",
                                   text("ramp a\n0 000000\n31 fffff\n"), ":3: "},
                      BadInputCase{"not_a_png", contenttool, "pack-overlay BAD OUT",
                                   text("not a picture"), ": not a readable PNG"},
                      BadInputCase{"truncated_png", contenttool, "pack-dissolve BAD OUT",
                                   [] {
                                       std::vector<uint8_t> png = smallIndexedPng(0xF0);
                                       png.resize(png.size() / 2);
                                       return png;
                                   }(),
                                   ": "},
                      BadInputCase{"overlay_colour_out_of_range", contenttool,
                                   "pack-overlay BAD OUT", smallIndexedPng(3), ": "},
                      BadInputCase{"title_of_wrong_size", contenttool, "title-image BAD OUT",
                                   smallIndexedPng(7), ": must be 320x200, not 8x8"},
                      BadInputCase{"effect_palette_swatch", contenttool,
                                   "effect-palette a BAD " + pictures + "overlay.png OUT",
                                   text("GIF89a"), ": not a readable PNG"},
                      BadInputCase{"module_item", introtool, "music-trace --module BAD",
                                   truncatedModuleItem(), ": byte 24: "},
                      BadInputCase{"mesh_chunk", introtool,
                                   "scene-dump 2 65536 BAD " + items + "11-scene2-keyframer.chunk",
                                   truncatedChunk("10-scene2-mesh.chunk", 5000), ": byte "},
                      BadInputCase{"keyframer_chunk", introtool,
                                   "scene-dump 2 65536 " + items + "10-scene2-mesh.chunk BAD",
                                   truncatedChunk("11-scene2-keyframer.chunk", 300),
                                   ": byte 32: "}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

// A directory given where a file is read: named in one line like any file that cannot be read.
TEST(ToolInput, ADirectoryForAFileIsNamedInOneLine) {
    const std::string dir = std::string(SOURCE_DIR) + "/data";
    const std::string out =
        (fs::temp_directory_path() / ("unread-" + std::to_string(getpid()))).string();
    for (const std::string& command : {contenttool + " compile-module " + dir + " " + out,
                                       contenttool + " pack-overlay " + dir + " " + out,
                                       introtool + " music-trace --module " + dir}) {
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.exitCode, 1) << command;
        EXPECT_NE(outcome.errors.find(": " + dir + ": cannot read: "), std::string::npos)
            << outcome.errors;
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << outcome.errors;
    }
    EXPECT_FALSE(fs::exists(out));
}

// embed writes each item's file name into the generated source: a name that would end its
// string literal early is refused, not written.
TEST(ToolInput, AnItemNameThatIsNotPlainIsRefusedByEmbed) {
    const fs::path dir = fs::temp_directory_path() / ("embed-name-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string item = (dir / "a\"};b.bin").string();
    tools::writeFileAtomically(item, std::string("item"));
    const std::string out = (dir / "embedded.cpp").string();
    const Outcome outcome = run(contenttool + " embed " + out + " '" + item + "'");
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.rfind("contenttool: " + item + ": ", 0), 0u) << outcome.errors;
    EXPECT_FALSE(fs::exists(out));
    fs::remove_all(dir);
}

// Standard output of a shell command line that must succeed.
std::string output(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        text.append(buffer, n);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return text;
}

// The checks that guard the engine and the loader pass the project's own data: a file holding
// an embedded item reads as the item does.
TEST(FileInputs, TheEmbeddedItemsGivenAsFilesReadAsTheEmbeddedOnes) {
    const char* scenes[3][2] = {{"08-scene1-mesh.chunk", "09-scene1-keyframer.chunk"},
                                {"10-scene2-mesh.chunk", "11-scene2-keyframer.chunk"},
                                {"12-scene3-mesh.chunk", "13-scene3-keyframer.chunk"}};
    for (int n = 1; n <= 3; ++n) {
        const std::string dump = introtool + " scene-dump " + std::to_string(n) + " 1234567";
        const std::string fromFiles =
            output(dump + " " + items + scenes[n - 1][0] + " " + items + scenes[n - 1][1]);
        EXPECT_FALSE(fromFiles.empty());
        EXPECT_EQ(fromFiles, output(dump)) << "scene " << n;
    }
    const std::string trace = introtool + " music-trace --ticks 400";
    EXPECT_EQ(output(trace + " --module " + items + "02-module.bin"), output(trace));
}

// An output that cannot be written: one line naming it, exit 1, no temporary file left.
TEST(ToolOutput, AnUnwritableOutputIsNamedAndLeavesNoTemporaryFile) {
    const fs::path dir = fs::temp_directory_path() / ("unwritable-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out.pak");  // a directory where the file should go
    const std::string out = (dir / "out.pak").string();
    const Outcome outcome = run(contenttool + " pack-overlay " + pictures + "overlay.png " + out);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.rfind("contenttool: " + out + ": cannot write: ", 0), 0u)
        << outcome.errors;
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path(), dir / "out.pak");
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    fs::remove_all(dir);
}

}  // namespace
