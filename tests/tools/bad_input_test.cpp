// Every tool command given a bad file: one line on standard error that names the file and the
// place, exit code 1, and the output it would have written left as it was, with no temporary
// file beside it. A bad file may be a device, a FIFO or too large to read; the text the line
// quotes shows its unprintable bytes escaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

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

// Runs a shell command line, standard output discarded, standard error captured; a command that
// blocks is ended after a minute (exit code 124).
Outcome run(const std::string& command) {
    FILE* pipe = popen(("timeout 60 " + command + " 2>&1 >/dev/null").c_str(), "r");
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
std::vector<uint8_t> text(const char* s, size_t size) {
    return std::vector<uint8_t>(s, s + size);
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

// An 8x8 PNG of 8 bits per pixel whose palette has two entries and whose pixels use entry 240
// (libpng's writers pack two entries into 1-bit pixels, so the chunks are made here).
std::vector<uint8_t> pngPastItsPalette() {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        const auto put32 = [&](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                png.push_back(static_cast<uint8_t>(value >> shift));
            }
        };
        put32(static_cast<uint32_t>(data.size()));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(static_cast<uint32_t>(crc32(0, png.data() + start, png.size() - start)));
    };
    chunk("IHDR", {0, 0, 0, 8, 0, 0, 0, 8, 8, 3, 0, 0, 0});  // 8x8, 8 bits, palette
    chunk("PLTE", {0, 0, 0, 255, 255, 255});
    std::vector<uint8_t> rows;
    for (int row = 0; row < 8; ++row) {
        rows.push_back(0);  // no filter
        rows.insert(rows.end(), 8, 240);
    }
    std::vector<uint8_t> packed(compressBound(rows.size()));
    uLongf size = packed.size();
    compress(packed.data(), &size, rows.data(), rows.size());
    packed.resize(size);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

// Ways to make the bad input other than a file of the case's bytes.
void devZero(const std::string& path) {
    fs::create_symlink("/dev/zero", path);
}
void devUrandom(const std::string& path) {
    fs::create_symlink("/dev/urandom", path);
}
void fifo(const std::string& path) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}
void oneMegabyteAndOne(const std::string& path) {
    tools::writeFileAtomically(path, std::vector<uint8_t>((1 << 20) + 1, 0));
}

struct BadInputCase {
    const char* name;
    std::string tool;
    // Arguments; BAD is the bad file, OUT the output, OUT2 a second output.
    std::string arguments;
    std::vector<uint8_t> bad;
    const char* place;                                // what the line says after the file's name
    void (*make)(const std::string& path) = nullptr;  // makes BAD instead of the bytes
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
    if (c.make != nullptr) {
        c.make(bad);
    } else {
        tools::writeFileAtomically(bad, c.bad);
    }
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
    ::testing::Values(
        BadInputCase{"score", contenttool, "compile-module BAD OUT",
                     text("title x\ntempo 125\nspeed 0\n"), ":3: "},
        BadInputCase{"scene", contenttool, "scene-compile BAD OUT OUT2",
                     text("frames 0 10\nmaster 1\nbogus 3\n"), ":3: "},
        BadInputCase{"palette_ramps", contenttool, "palette-slices BAD OUT",
                     text("ramp a\n0 000000\n31 fffff\n"), ":3: "},
        BadInputCase{"not_a_png", contenttool, "pack-overlay BAD OUT", text("not a picture"),
                     ": not a readable PNG"},
        BadInputCase{"truncated_png", contenttool, "pack-dissolve BAD OUT",
                     [] {
                         std::vector<uint8_t> png = smallIndexedPng(0xF0);
                         png.resize(png.size() / 2);
                         return png;
                     }(),
                     ": "},
        BadInputCase{"overlay_colour_out_of_range", contenttool, "pack-overlay BAD OUT",
                     smallIndexedPng(3), ": "},
        BadInputCase{"title_of_wrong_size", contenttool, "title-image BAD OUT", smallIndexedPng(7),
                     ": must be 320x200, not 8x8"},
        BadInputCase{"effect_palette_swatch", contenttool,
                     "effect-palette a BAD " + pictures + "overlay.png OUT", text("GIF89a"),
                     ": not a readable PNG"},
        BadInputCase{"module_item", introtool, "music-trace --module BAD", truncatedModuleItem(),
                     ": byte 24: "},
        BadInputCase{"mesh_chunk", introtool,
                     "scene-dump 2 65536 BAD " + items + "11-scene2-keyframer.chunk",
                     truncatedChunk("10-scene2-mesh.chunk", 5000), ": byte "},
        BadInputCase{"keyframer_chunk", introtool,
                     "scene-dump 2 65536 " + items + "10-scene2-mesh.chunk BAD",
                     truncatedChunk("11-scene2-keyframer.chunk", 300), ": byte 32: "},
        // Quoted text: a NUL does not cut the line, an escape sequence is shown.
        BadInputCase{"score_nul_in_a_word", contenttool, "compile-module BAD OUT",
                     text("title x\ntempo 12\0"
                          "5\n",
                          19),
                     ":2: bad tempo '12\\x005'"},
        BadInputCase{"score_escape_sequence", contenttool, "compile-module BAD OUT",
                     text("title x\ntempo 1\x1b[31m25\n"), ":2: bad tempo '1\\x1b[31m25'"},
        // A description the compiler takes, but whose master is not the camera the show looks
        // through in the scene it is built for: the build refuses it, not the show's run.
        BadInputCase{"scene_master_not_the_shows", contenttool,
                     "scene-compile BAD OUT OUT2 --for-scene 3",
                     text("frames 0 10\nmaster 1\ncamera 1 eye target 2\n  position 0: 0 -200 0\n"
                          "  fov 0: 60\n  roll 0: 0\ntarget 2 focus\n  position 0: 0 0 0\n"),
                     ":2: master 1, but the show looks through camera 3 in scene 3"},
        // The same scene for scene 1: its camera fits, its frames do not last the part.
        BadInputCase{"scene_frames_not_the_parts", contenttool,
                     "scene-compile BAD OUT OUT2 --for-scene 1",
                     text("frames 0 10\nmaster 1\ncamera 1 eye target 2\n  position 0: 0 -200 0\n"
                          "  fov 0: 60\n  roll 0: 0\ntarget 2 focus\n  position 0: 0 0 0\n"),
                     ":1: frames 0 10 last 1638 ticks in scene 1, whose part lasts 24576"},
        BadInputCase{"scene_control_byte", contenttool, "scene-compile BAD OUT OUT2",
                     text("frames 0 10\nmaster 1\x07\n"), ":2: '1\\x07' is not a number"},
        // A byte-order mark and CR line ends: the line numbers stay right.
        BadInputCase{"score_with_mark_and_cr_lines", contenttool, "compile-module BAD OUT",
                     text("\xEF\xBB\xBFtitle x\rtempo 125\rspeed 0\r"), ":3: "},
        BadInputCase{"scene_number_out_of_range", contenttool, "scene-compile BAD OUT OUT2",
                     text("frames 0 10\nmaster 99999999999\n"),
                     ":2: '99999999999' must be a whole number from 0 to "},
        BadInputCase{"png_without_its_end", contenttool, "pack-overlay BAD OUT",
                     [] {
                         std::vector<uint8_t> png = smallIndexedPng(0);
                         png.resize(png.size() - 12);
                         return png;
                     }(),
                     ": not a whole PNG"},
        BadInputCase{"png_past_its_palette", contenttool, "pack-dissolve BAD OUT",
                     pngPastItsPalette(), ": the pixel at (0, 0) is colour 240 of a palette of 2"},
        // What is not a regular file is refused before it is read; a reader of a
        // device would read until the memory ran out, one of a FIFO would wait.
        BadInputCase{"score_from_a_device",
                     contenttool,
                     "compile-module BAD OUT",
                     {},
                     ": cannot read: not a regular file",
                     devZero},
        BadInputCase{"scene_from_a_device",
                     contenttool,
                     "scene-compile BAD OUT OUT2",
                     {},
                     ": cannot read: not a regular file",
                     devUrandom},
        BadInputCase{"ramps_from_a_fifo",
                     contenttool,
                     "palette-slices BAD OUT",
                     {},
                     ": cannot read: not a regular file",
                     fifo},
        BadInputCase{"png_from_a_device",
                     contenttool,
                     "pack-overlay BAD OUT",
                     {},
                     ": cannot read: not a regular file",
                     devZero},
        BadInputCase{"module_item_from_a_fifo",
                     introtool,
                     "music-trace --module BAD",
                     {},
                     ": cannot read: not a regular file",
                     fifo},
        BadInputCase{"chunk_from_a_device",
                     introtool,
                     "scene-dump 2 65536 BAD " + items + "11-scene2-keyframer.chunk",
                     {},
                     ": cannot read: not a regular file",
                     devZero},
        BadInputCase{"embed_item_from_a_device",
                     contenttool,
                     "embed OUT BAD",
                     {},
                     ": cannot read: not a regular file",
                     devZero},
        BadInputCase{"embed_item_too_large",
                     contenttool,
                     "embed OUT BAD",
                     {},
                     ": larger than 1048576 bytes, the most read for an item",
                     oneMegabyteAndOne}),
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

// An output that cannot be written, or that is there and is not a regular file: one line naming
// it, exit 1, nothing put in its place and no temporary file left.
struct OutputCase {
    const char* name;
    void (*make)(const fs::path& out);
    fs::file_type type;
};

void PrintTo(const OutputCase& c, std::ostream* out) {
    *out << c.name;
}

class ToolOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ToolOutput, ThatIsNotARegularFileIsNamedAndStaysAsItWas) {
    const OutputCase& c = GetParam();
    const fs::path dir = fs::temp_directory_path() / ("unwritable-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "out.pak";
    c.make(out);
    const Outcome outcome =
        run(contenttool + " pack-overlay " + pictures + "overlay.png " + out.string());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.errors.rfind("contenttool: " + out.string() + ": cannot write: ", 0), 0u)
        << outcome.errors;
    EXPECT_EQ(fs::symlink_status(out).type(), c.type);
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        EXPECT_EQ(entry.path(), out);
        ++entries;
    }
    EXPECT_EQ(entries, 1u);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolOutput,
    ::testing::Values(
        OutputCase{"directory", [](const fs::path& out) { fs::create_directories(out); },
                   fs::file_type::directory},
        // As a device node would be: renamed over, it would become a plain file.
        OutputCase{"fifo", [](const fs::path& out) { ASSERT_EQ(mkfifo(out.c_str(), 0600), 0); },
                   fs::file_type::fifo}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

// OUT of the commands that write OUT.png and OUT.bin names files of their own: an empty one or a
// directory would write hidden files (".png") and report success.
TEST(ToolOutput, AnOutputStemThatNamesNoFileIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("stem-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    const struct {
        std::string arguments;
        const char* command;
    } cases[] = {
        {"render-frame 1 0 ''", "render-frame"},
        {"render-frame 1 0 sub/", "render-frame"},
        {"render-effect A 0 ''", "render-effect"},
        {"render-effect B 0 sub/.", "render-effect"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run("env -C " + dir.string() + " " + introtool + " " + c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments;
        EXPECT_EQ(outcome.errors.rfind(std::string("introtool: ") + c.command +
                                           ": OUT begins the names OUT.png and OUT.bin",
                                       0),
                  0u)
            << outcome.errors;
    }
    EXPECT_TRUE(fs::is_empty(dir / "sub"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "only sub/";
    fs::remove_all(dir);
}

// A command given the wrong arguments exits 2 with its usage line, as an unknown command does;
// an unknown command's name is shown with its unprintable bytes escaped.
TEST(ToolCommand, UsageErrorsExitTwoLikeAnUnknownCommand) {
    const struct {
        std::string command;
        const char* line;
    } cases[] = {
        {contenttool + " compile-module only-one", "contenttool: usage: compile-module SCORE OUT"},
        {contenttool + " embed", "contenttool: usage: embed OUT.cpp ITEM-FILE..."},
        {introtool + " render-frame 1", "introtool: usage: render-frame N FRAME OUT"},
        // An option the command does not take, one without its value, a missing argument.
        {introtool + " render-song --bogus 1 out.wav", "introtool: usage: render-song "},
        {introtool + " gus-trace --ticks", "introtool: usage: gus-trace "},
        {contenttool + " import-scene in.obj", "contenttool: usage: import-scene "},
        {contenttool + " scene-compile a b c --for-scene", "contenttool: usage: scene-compile "},
        {contenttool + " \"$(printf '\\033[2Jwipe')\"",
         "contenttool: unknown command '\\x1b[2Jwipe'"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.command);
        EXPECT_EQ(outcome.exitCode, 2) << c.command;
        EXPECT_EQ(outcome.errors.rfind(c.line, 0), 0u) << outcome.errors;
    }
}

}  // namespace
