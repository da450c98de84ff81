// introtool dump-tables and render-effect, run as a maker runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "tests/tools/tool_run.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

namespace fs = std::filesystem;

// Runs introtool through the shell and returns its exit code, or -1 if it did not exit normally,
// for instance on a signal. That keeps a crash apart from the codes 1 and 2 the tests look for.
// Error output is dropped.
int runIntrotool(const std::string& arguments) {
    const std::string command =
        std::string(BINARY_DIR) + "/tools/introtool/introtool " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each test gets a directory named after the line it stands on, so tests of this fixture that run
// at the same time do not share one. The constructor clears what an aborted run left behind but
// does not create the directory; that is left to the tool or the test.
class IntrotoolRun : public ::testing::Test {
  protected:
    IntrotoolRun()
        : dir_(fs::temp_directory_path() /
               ("introtool-tables-" +
                std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()))) {
        fs::remove_all(dir_);
    }
    ~IntrotoolRun() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(IntrotoolRun, DumpTablesWritesEveryTableInItsLayout) {
    ASSERT_EQ(runIntrotool("dump-tables " + dir_.string()), 0);
    // Each entry gives a name, the size, an offset and the bytes expected there. The sizes follow
    // from the layouts: the lens map has 320 x 200 entries of 4 bytes, 256000, and the polar map
    // 450 x 280 of them, 504000. Its entry (226, 140) is at (140 x 450 + 226) x 4 = 252904.
    tooltest::expectFiles(
        dir_, {
                  {"sine.bin", 4096, 256 * 4, {0xFF, 0xFF, 0x00, 0x00}},  // entry 256 = 65535
                  {"random-grid.bin", 256, 0, {18, 126, 251, 147}},
                  {"noise.bin", 65536, 0, {0xC3, 0xB7, 0xAB, 0xA0}},
                  {"fractal.bin", 65536, 0, {0xC1, 0xA2, 0x8E, 0x7E}},
                  {"texture1.bin", 65536, 0, {0x58, 0x54, 0x51, 0x4F}},
                  {"texture2.bin", 65536, 128 * 256 + 120, {0x71, 0x71, 0x72, 0x73}},
                  {"texture3.bin", 65536, 0, {0x9D, 0x85, 0x80, 0x8B}},
                  {"texture4.bin", 65536, 0, {0x38, 0x34, 0x31, 0x2F}},
                  {"texture5.bin", 65536, 0, {0x04, 0x06, 0x0A, 0x0E}},
                  // Entry (0, 0) of the lens map: u 16, v 26, texture 1's segment 0005h above.
                  {"effect-a-map.bin", 256000, 0, {16, 26, 0x05, 0x00}},
                  // Entry (226, 140) of the polar map: u 1, v 64.
                  {"effect-b-map.bin", 504000, (140 * 450 + 226) * 4, {1, 64, 0x05, 0x00}},
              });
    for (const char* png : {"texture1.png", "texture5.png", "noise.png", "fractal.png",
                            "effect-a-map.png", "effect-b-map.png"}) {
        const tools::IndexedImage image = tools::readIndexedPng((dir_ / png).string());
        EXPECT_GT(image.width, 0) << png;
    }
    // The picture must hold the table's bytes as palette indices, unchanged, so that a maker sees
    // the values themselves.
    const tools::IndexedImage texture = tools::readIndexedPng((dir_ / "texture1.png").string());
    EXPECT_EQ(texture.width, 256);
    EXPECT_EQ(texture.pixels, tools::readFile((dir_ / "texture1.bin").string()));
}

TEST_F(IntrotoolRun, RenderEffectWritesThePictureWithTheUnfadedDacColours) {
    // The fixture has only removed the directory, and render-effect gets a path inside it.
    fs::create_directories(dir_);
    struct Case {
        const char* effect;
        EmbeddedItemId palette;
        int firstEntry;  // DAC entry of the item's first colour
    };
    const Case cases[] = {{"A", EmbeddedItemId::effectAPalette, 1},
                          {"B", EmbeddedItemId::effectBPalette, 0}};
    for (const Case& c : cases) {
        const std::string out = (dir_ / c.effect).string();
        ASSERT_EQ(runIntrotool(std::string("render-effect ") + c.effect + " 1234 " + out), 0);
        const std::vector<uint8_t> pixels = tools::readFile(out + ".bin");
        ASSERT_EQ(pixels.size(), 64000u);
        // Two texture 1 values added.
        EXPECT_GE(*std::min_element(pixels.begin(), pixels.end()), 136) << c.effect;
        EXPECT_LE(*std::max_element(pixels.begin(), pixels.end()), 182) << c.effect;
        const tools::IndexedImage image = tools::readIndexedPng(out + ".png");
        EXPECT_EQ(image.pixels, pixels) << c.effect;
        // Entry 150 as the DAC shows it: the stored 8-bit colour cut to 6 bits and widened.
        const uint8_t* stored = embeddedItem(c.palette) + (150 - c.firstEntry) * 3;
        for (int component = 0; component < 3; ++component) {
            // A stored 200 becomes 50 in 6 bits, and 50 widens to 200 | 3 = 203. Repeating the top
            // bits at the bottom makes 63 come out as 255.
            const int dac = stored[component] >> 2;
            EXPECT_EQ(image.palette[150 * 3 + component], (dac << 2) | (dac >> 4)) << c.effect;
        }
    }
}

TEST_F(IntrotoolRun, RenderEffectRefusesBadArguments) {
    // An unknown effect, a number with a letter after it, a negative one, and 2 to the power of
    // 32, one more than 32 bits hold. All have the right number of arguments, so they exit with 1.
    for (const char* arguments : {"render-effect C 0 out", "render-effect A 12x out",
                                  "render-effect B -1 out", "render-effect A 4294967296 out"}) {
        EXPECT_EQ(runIntrotool(arguments), 1) << arguments;
    }
    // A missing argument is a usage error, as an unknown command is.
    EXPECT_EQ(runIntrotool("render-effect A 0"), 2);
}

}  // namespace
