// Palette ramps from key colours: the blend, and the errors that name their line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/palette_ramps/palette_ramps.h"

namespace {

TEST(PaletteRamps, BlendsLinearlyBetweenKeysWithRounding) {
    // Comments and blank lines are mixed in, and the second ramp has a key at 1, so its colours 1
    // to 3 must stay flat.
    const std::string text =
        "# two ramps of four colours\n"
        "ramp first\n"
        "0 000000\n"
        "3 ff0300   # last pinned\n"
        "\n"
        "ramp second\n"
        "0 102030\n"
        "1 405060\n"
        "3 405060\n";
    // Three bytes per colour, the ramps one after the other: 2 x 4 x 3 = 24 bytes.
    const std::vector<uint8_t> expected = {
        0x00, 0,    0,    0x55, 1,    0,
        0xAA, 2,    0,    0xFF, 3,    0,  // 255 x 1/3 = 85, x 2/3 = 170
        0x10, 0x20, 0x30, 0x40, 0x50, 0x60,
        0x40, 0x50, 0x60, 0x40, 0x50, 0x60,
    };
    EXPECT_EQ(tools::compilePaletteRamps(text, "ramps.txt", 2, 4), expected);
}

TEST(PaletteRamps, RejectsMalformedSourcesAtTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The line in a message is that of the bad key, except where a ramp lacks its first or last
    // colour: there it is the line that opens the ramp. A wrong number of ramps concerns the whole
    // text and has no line.
    const Case cases[] = {
        {"ramp a\n0 000000\n3 fffff\n", "ramps.txt:3: colour must be six hexadecimal digits"},
        {"ramp a\n0 000000\n4 ffffff\n", "ramps.txt:3: colour index must be 0..3"},
        {"ramp a\n0 000000\n0 ffffff\n3 ffffff\n", "ramps.txt:3: colour indices must rise"},
        {"0 000000\n", "ramps.txt:1: colour before the first ramp"},
        {"ramp a\n1 000000\n3 ffffff\n", "ramps.txt:1: ramp a must pin colours 0 and 3"},
        {"ramp a\n0 000000\n2 ffffff\n", "ramps.txt:1: ramp a must pin colours 0 and 3"},
        {"ramp a\n0 000000 12\n", "ramps.txt:2: expected"},
        {"ramp a\n0 000000\n3 ffffff\n", "ramps.txt: expected 2 ramps, found 1"},
    };
    for (const Case& c : cases) {
        // Only a ToolError counts as a refusal; an exception of another type leaves the loop and
        // fails the test.
        try {
            tools::compilePaletteRamps(c.text, "ramps.txt", 2, 4);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const tools::ToolError& error) {
            // rfind with position 0 matches only at the start, so the message must begin with the
            // file and line.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u)
                << error.what() << "\nfor: " << c.text;
        }
    }
}

TEST(PaletteRamps, TheTextureSlicesSourceCompiles) {
    const std::string path = std::string(SOURCE_DIR) + "/data/textures/palette-slices.txt";
    // 6 ramps of 32 colours at 3 bytes make 576. This reads the source in the tree, so a bad edit
    // to it fails here.
    EXPECT_EQ(tools::compilePaletteRamps(tools::readTextFile(path), path, 6, 32).size(), 576u);
}

}  // namespace
