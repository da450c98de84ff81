// The picture pipeline: PackedBlock encoding against the show's decoder, HSI Raw, and the
// checks that turn the source PNGs into items.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "intro/packed_block.h"
#include "tools/art/painters.h"
#include "tools/art/picture_formats.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

using testing::HasSubstr;

// Unpacks into a zeroed 64 KiB region and returns its picture part. `read` receives how many bytes
// of the block the decoder consumed, which lets a caller see whether anything follows the packed
// data.
std::vector<uint8_t> decode(const std::vector<uint8_t>& block, uint32_t* read) {
    std::vector<uint8_t> region(0x10000, 0);
    *read = unpackBlock(block.data(), static_cast<uint32_t>(block.size()), region.data());
    return std::vector<uint8_t>(region.begin(), region.begin() + packedPictureBytes);
}

// A picture of the right size filled with one index. The palette keeps its default contents, so
// tests that look at colours must fill it themselves.
tools::IndexedImage screenPicture(uint8_t fill) {
    tools::IndexedImage image;
    image.width = art::pictureWidth;
    image.height = art::pictureHeight;
    image.pixels.assign(art::pictureBytes, fill);
    return image;
}

// An empty result means that nothing was thrown, so a HasSubstr check on a message fails in that
// case. Exceptions of other types are not caught and fail the test through GoogleTest.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const tools::ToolError& error) {
        return error.what();
    }
    return "";
}

TEST(PackedBlockEncoder, RoundTripsThroughTheShowsDecoderAndEndsAtTheLastPixel) {
    std::vector<std::pair<const char*, std::vector<uint8_t>>> pictures;
    pictures.emplace_back("one colour: runs longer than 2047",
                          std::vector<uint8_t>(art::pictureBytes, 0xF0));
    std::vector<uint8_t> mixed(art::pictureBytes);
    // Every 7919 pixels start with a run of 3000 equal ones, 0xF0 in the first stretch and 0xF8 in
    // the ninth. That last stretch has just 648 pixels, so the picture ends inside a run.
    // Elsewhere the value moves on by 37 modulo 128 within 0x80..0xFF, so neighbours always differ
    // and no run forms.
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Literal-only values, single pixels, and runs of every length up to a few thousand.
        mixed[i] = i % 7919 < 3000 ? static_cast<uint8_t>(0xF0 + i / 7919)
                                   : static_cast<uint8_t>(0x80 + (i * 37) % 128);
    }
    pictures.emplace_back("mixed literals and runs", mixed);
    pictures.emplace_back("painted overlay", art::paintOverlay().pixels);
    pictures.emplace_back("painted dissolve", art::paintDissolve().pixels);
    for (const auto& [name, pixels] : pictures) {
        const std::vector<uint8_t> block = art::encodePackedBlock(pixels, name);
        uint32_t read = 0;
        EXPECT_EQ(decode(block, &read), pixels) << name;
        // Equality means that the decoder stops exactly at the block's end: the encoder neither
        // adds spare bytes nor leaves the decoder short.
        EXPECT_EQ(read, block.size()) << name;
    }
}

TEST(PackedBlockEncoder, RejectsValuesTheFormatCannotCarry) {
    std::vector<uint8_t> pixels(art::pictureBytes, 0xF3);
    // Index 321 is 1 * 320 + 1, hence pixel 1,1 in the message. 0x7F is one below 0x80, the lowest
    // value in the mixed picture that round-trips above.
    pixels[321] = 0x7F;
    EXPECT_THAT(errorOf([&] { art::encodePackedBlock(pixels, "pic.png"); }),
                HasSubstr("pic.png: pixel 1,1 has value 127"));
    EXPECT_THAT(errorOf([&] { art::encodePackedBlock(std::vector<uint8_t>(100, 0xF0), "x.png"); }),
                HasSubstr("x.png: a picture has 64,000 pixels"));
}

TEST(PictureItems, RejectPicturesTheShowCannotUse) {
    tools::IndexedImage wrongSize = screenPicture(0xF0);
    // Height and pixel count shrink together, so the picture is consistent in itself and wrong in
    // nothing but its size.
    wrongSize.height = 199;
    wrongSize.pixels.resize(320 * 199);
    tools::IndexedImage lowColour = screenPicture(0xF0);
    // Index 5 * 320 + 7 is x 7, y 5, and 0xEF is 239, one below the lowest allowed colour. This
    // checks both the boundary and the order in which the message gives the coordinates.
    lowColour.pixels[5 * 320 + 7] = 0xEF;
    const struct {
        const char* name;
        std::function<void()> make;
        const char* message;
    } cases[] = {
        {"overlay size", [&] { art::overlayBlockItem(wrongSize, "overlay.png"); },
         "overlay.png: must be 320x200, not 320x199"},
        {"overlay colour", [&] { art::overlayBlockItem(lowColour, "overlay.png"); },
         "overlay.png: pixel 7,5 uses colour 239; only colours 240..255 are allowed"},
        {"dissolve colour", [&] { art::dissolveBlockItem(lowColour, "dissolve.png"); },
         "dissolve.png: pixel 7,5 uses colour 239"},
        {"title size", [&] { art::titleImageItem(wrongSize, "title.png"); },
         "title.png: must be 320x200"},
    };
    // The actions hold references to the two pictures and run only now, so the pictures must
    // outlive this loop.
    for (const auto& c : cases) {
        EXPECT_THAT(errorOf(c.make), HasSubstr(c.message)) << c.name;
    }
}

TEST(PictureItems, DissolveBlockEndsWithItsSpareBytes) {
    const std::vector<uint8_t> item = art::dissolveBlockItem(screenPicture(0xFF), "d.png");
    // Without four bytes, the iterator end() - 4 below would point before the start.
    ASSERT_GE(item.size(), 4u);
    EXPECT_THAT(std::vector<uint8_t>(item.end() - 4, item.end()),
                testing::ElementsAre(0xFF, 0, 0, 0));
    uint32_t read = 0;
    decode(item, &read);
    // The decoder has to finish before the four spare bytes. They belong to the item but not to
    // the packed data, which is why dissolveBlockItem adds them after encoding.
    EXPECT_EQ(read, item.size() - 4);
}

TEST(PictureItems, EffectPalettesShareTheOverlayColours) {
    const tools::IndexedImage overlay = art::paintOverlay();
    tools::IndexedImage palette = art::paintEffectPalette(art::Effect::a);
    // Marks the red byte of three entries to show where each ends up. All three lie outside
    // 240..255, so the check on the shared colours still passes.
    palette.palette[0] = 11;        // entry 0
    palette.palette[3] = 22;        // entry 1
    palette.palette[3 * 239] = 33;  // entry 239
    const std::vector<uint8_t> a =
        art::effectPaletteItem(art::Effect::a, palette, "a.png", overlay);
    // 768 bytes are all 256 entries, rotated by one: entry 1 comes first and entry 0 lands at 255
    // * 3 = 765. Effect B's 720 bytes are entries 0..239 in plain order, without the shared
    // colours.
    ASSERT_EQ(a.size(), 768u);
    EXPECT_EQ(a[0], 22);    // effect A stores entry 1 first ...
    EXPECT_EQ(a[765], 11);  // ... and entry 0 last
    const std::vector<uint8_t> b =
        art::effectPaletteItem(art::Effect::b, palette, "b.png", overlay);
    ASSERT_EQ(b.size(), 720u);
    EXPECT_EQ(b[0], 11);
    EXPECT_EQ(b[3 * 239], 33);

    // One flipped bit in the red of entry 250 is enough for a refusal, so the overlay's colours
    // must match exactly.
    palette.palette[3 * 250] ^= 1;
    EXPECT_THAT(errorOf([&] { art::effectPaletteItem(art::Effect::b, palette, "b.png", overlay); }),
                HasSubstr("b.png: palette entries 240..255 must be the overlay picture's colours"));
}

TEST(HsiImage, HeaderAndLayoutRoundTrip) {
    tools::IndexedImage image = screenPicture(0);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = static_cast<uint8_t>(i * 7);
    }
    for (size_t i = 0; i < image.palette.size(); ++i) {
        image.palette[i] = static_cast<uint8_t>(255 - i);
    }
    const std::vector<uint8_t> bytes = art::encodeHsiImage(image, "t.png");
    // The layout is 32 bytes of header, 768 of palette and 64,000 of pixels. The width and height
    // are stored high byte first: 1, 64 is 320 and 0, 200 is 200.
    ASSERT_EQ(bytes.size(), 64800u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "mhwanh");
    const std::vector<uint8_t> header(bytes.begin() + 6, bytes.begin() + 32);
    EXPECT_THAT(header, testing::ElementsAre(0, 4, 1, 64, 0, 200, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(bytes[32], 255);
    // Pixels start at 32 + 768 = 800, so this is the second pixel, 1 * 7.
    EXPECT_EQ(bytes[801], 7);
    const tools::IndexedImage back = art::decodeHsiImage(bytes, "t.hsi");
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(back.palette, image.palette);
}

TEST(SourcePictures, KeepTheirIndicesThroughPng) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("overlay-" + std::to_string(getpid()) + ".png"))
            .string();
    const tools::IndexedImage painted = art::paintOverlay();
    tools::writeIndexedPng(path, painted);
    const tools::IndexedImage read = tools::readIndexedPng(path);
    // Removed before the comparisons, so a mismatch leaves no file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(read.pixels, painted.pixels);
    EXPECT_EQ(read.palette, painted.palette);
}

TEST(SourcePictures, CommittedPicturesMakeValidItems) {
    const std::string dir = std::string(SOURCE_DIR) + "/data/pictures/";
    // The overlay is also the reference for both effect palettes below: a new overlay.png needs
    // its colours 240..255 in both swatch files too.
    const tools::IndexedImage overlay = tools::readIndexedPng(dir + "overlay.png");
    EXPECT_NO_THROW(art::overlayBlockItem(overlay, "overlay.png"));
    EXPECT_NO_THROW(art::dissolveBlockItem(tools::readIndexedPng(dir + "dissolve.png"), "d"));
    EXPECT_NO_THROW(art::titleImageItem(tools::readIndexedPng(dir + "title.png"), "t"));
    for (const char* name : {"effect-a-palette.png", "effect-b-palette.png"}) {
        EXPECT_NO_THROW(art::effectPaletteItem(art::Effect::a, tools::readIndexedPng(dir + name),
                                               name, overlay))
            << name;
    }
}

// The build's commands on a bad source: exit code 1, one line naming the file, no item left.
TEST(PictureCommands, BadSourceFailsWithOneLineAndWritesNothing) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("picture-commands-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The size is right, so the missing palette is the one thing pack-overlay can object to.
    tools::RgbImage rgb{art::pictureWidth, art::pictureHeight,
                        std::vector<uint8_t>(art::pictureBytes * 3, 7)};
    tools::writeRgbPng((dir / "rgb.png").string(), rgb);
    tools::IndexedImage lowColour = screenPicture(0xF0);
    lowColour.pixels[3] = 0x10;
    tools::writeIndexedPng((dir / "low.png").string(), lowColour);

    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"pack-overlay " + (dir / "rgb.png").string(), "rgb.png: not an indexed (palette) PNG"},
        {"pack-dissolve " + (dir / "low.png").string(), "low.png: pixel 3,0 uses colour 16"},
        {"title-image " + (dir / "missing.png").string(), "missing.png: cannot read"},
    };
    // All cases share one output path. None may create it, so a file found there comes from the
    // case just run. stderr.txt is truncated by the shell for each command and holds one case's
    // message.
    for (const auto& c : cases) {
        const std::filesystem::path out = dir / "item.out";
        const std::string command = std::string(BINARY_DIR) + "/tools/contenttool " + c.arguments +
                                    " " + out.string() + " 2>" + (dir / "stderr.txt").string();
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so the code has to be extracted
        // first.
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.arguments;
        const std::string error = tools::readTextFile((dir / "stderr.txt").string());
        EXPECT_THAT(error, HasSubstr(c.message)) << c.arguments;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.arguments;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
