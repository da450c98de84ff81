// introtool dump-data: what the executable carries, item by item, with its pictures as PNG.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/embedded.h"
#include "intro/title_picture.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

namespace fs = std::filesystem;

TEST(DumpData, WritesEveryItemByNameAndThePicturesAsTheShowSeesThem) {
    // The process id in the name keeps two test processes running at once from clearing each
    // other's output, and the removal drops files left by an earlier run that had the same id.
    const fs::path dir = fs::temp_directory_path() / ("dump-data-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string command = std::string(BINARY_DIR) + "/tools/introtool/introtool dump-data " +
                                dir.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The order must follow the values of EmbeddedItemId, because the loop casts the index to an
    // id. The number in a name is the id plus one, so index 13 is 14-title.hsi.
    const char* names[embeddedItemCount] = {"01-palette-slices.bin",
                                            "02-module.bin",
                                            "03-overlay.pak",
                                            "04-dissolve.pak",
                                            "05-effect-a-palette.bin",
                                            "06-effect-b-palette.bin",
                                            "07-overlay-colours.bin",
                                            "08-scene1-mesh.chunk",
                                            "09-scene1-keyframer.chunk",
                                            "10-scene2-mesh.chunk",
                                            "11-scene2-keyframer.chunk",
                                            "12-scene3-mesh.chunk",
                                            "13-scene3-keyframer.chunk",
                                            "14-title.hsi"};
    for (int i = 0; i < embeddedItemCount; ++i) {
        const auto id = static_cast<EmbeddedItemId>(i);
        const std::vector<uint8_t> bytes = tools::readFile((dir / names[i]).string());
        // The size must match before the contents are compared: std::equal takes its length from
        // the file alone and would read past a shorter embedded item.
        ASSERT_EQ(bytes.size(), embeddedItemSize(id)) << names[i];
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), embeddedItem(id))) << names[i];
    }

    const tools::IndexedImage title = tools::readIndexedPng((dir / "14-title.png").string());
    const uint8_t* hsi = embeddedItem(EmbeddedItemId::titleImage);
    EXPECT_TRUE(std::equal(title.pixels.begin(), title.pixels.end(), hsi + titlePixelsOffset));
    EXPECT_TRUE(std::equal(title.palette.begin(), title.palette.end(), hsi + titlePaletteOffset));

    const tools::IndexedImage dissolve = tools::readIndexedPng((dir / "04-dissolve.png").string());
    // Stored dissolve pixels lie in 0xF0..0xFF, so a value such as 0xF0 here would mean that the
    // picture was written as packed, without the change to 1..15. Clear pixels stay 0xFF.
    for (uint8_t p : dissolve.pixels) {
        ASSERT_TRUE((p >= 1 && p <= 15) || p == 0xFF) << "shown after the post-pass";
    }
    // For these pictures the test asks just that they exist; their pixels are not compared.
    for (const char* png :
         {"03-overlay.png", "05-effect-a-palette.png", "06-effect-b-palette.png"}) {
        EXPECT_TRUE(fs::exists(dir / png)) << png;
    }
    fs::remove_all(dir);
}

}  // namespace
