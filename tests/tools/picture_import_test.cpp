// Pictures from a paint program: true-colour and transparent PNGs into the indices each
// picture's item allows, with both quantisers and every dither.
#include <gmock/gmock.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"
#include "tools/art/painters.h"
#include "tools/art/picture_import.h"
#include "tools/art/picture_items.h"
#include "tools/art/quantize.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The importer's size for a picture. Both are multiples of 8, which blockError needs to cover the
// picture in whole blocks: 40 across and 25 down.
constexpr int width = 320;
constexpr int height = 200;

// A smooth picture: a diagonal hue sweep, darker towards the bottom; alpha by a rule.
tools::RgbaImage sweep(bool (*clearAt)(int x, int y)) {
    tools::RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(width * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[(y * width + x) * 4];
            const double t = (x + y) / double(width + height);
            // t runs from 0 to 518/520, almost one full turn of the sine, so red and green pass
            // through their whole range along the diagonal. The last factor falls from 1 in the
            // top row to about 0.5 in the bottom one. Blue depends on x alone and is not darkened.
            p[0] = static_cast<uint8_t>(255 * (0.5 + 0.5 * std::sin(6.28 * t)) * (1 - y / 400.0));
            p[1] =
                static_cast<uint8_t>(255 * (0.5 + 0.5 * std::sin(6.28 * t + 2)) * (1 - y / 400.0));
            p[2] = static_cast<uint8_t>(255 * x / double(width));
            // A null rule makes the whole picture opaque. A clear pixel keeps its colour and loses
            // just its alpha, so an importer that ignored alpha would give it an ordinary colour
            // index.
            p[3] = clearAt != nullptr && clearAt(x, y) ? 0 : 255;
        }
    }
    return image;
}

std::vector<uint8_t> encodeRgbaPng(const tools::RgbaImage& rgba) {
    png_image image;
    // libpng's simplified API wants the structure zeroed and its version set before use. The first
    // write has no buffer and reports the size needed; the second fills the buffer. A row stride
    // of 0 means rows packed without gaps.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = rgba.width;
    image.height = rgba.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.pixels.data(), 0, nullptr);
    std::vector<uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// The average colour error over 8x8 blocks of the first `rows` rows: how far the picture's local
// average strays.
double blockError(const tools::RgbaImage& source, const tools::IndexedImage& image,
                  int rows = height) {
    // `rows` must be a positive multiple of 8, since the inner loops read whole blocks. With 40
    // rows there are 5 x 40 = 200 blocks, with the full height 1000.
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < rows; by += 8) {
        for (int bx = 0; bx < width; bx += 8) {
            double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    const int i = y * width + x;
                    for (int a = 0; a < 3; ++a) {
                        want[a] += source.pixels[4 * i + a];
                        got[a] += image.palette[3 * image.pixels[i] + a];
                    }
                }
            }
            for (int a = 0; a < 3; ++a) {
                // The sums are compared, not the single pixels, so opposite errors inside a block
                // cancel: 32 pixels 10 too bright and 32 pixels 10 too dark count as 0. That is
                // what a good dither achieves. Dividing by 64 turns a sum into a mean on the
                // 0..255 scale.
                total += std::abs(want[a] - got[a]) / 64;
            }
            ++blocks;
        }
    }
    return total / blocks / 3;
}

// Tells whether palette entries first..first+count-1 hold values that a 6-bit level expands to,
// the top two bits being repeated at the bottom. Level 32 gives 128 | 2 = 130, so 130 passes,
// while 131 has the same level and fails. Level 63 gives 255.
bool dacExact(const tools::Palette& palette, int first, int count) {
    for (int i = 3 * first; i < 3 * (first + count); ++i) {
        const int level = palette[i] >> 2;
        if (palette[i] != (level << 2 | level >> 4)) {
            return false;
        }
    }
    return true;
}

TEST(PictureImport, TitleInItsOwn256ColoursWithEveryQuantiserAndDither) {
    const tools::RgbaImage source = sweep(nullptr);
    // The project's own quantiser is run here with diffusion alone, libimagequant with all three
    // dithers. The empty last argument of importPicture is the effect A palette, which matters for
    // the dissolve picture.
    const std::pair<art::Quantiser, art::Dither> cases[] = {
        {art::Quantiser::own, art::Dither::diffusion},
        {art::Quantiser::libimagequant, art::Dither::none},
        {art::Quantiser::libimagequant, art::Dither::ordered},
        {art::Quantiser::libimagequant, art::Dither::diffusion},
    };
    {
        for (const auto& [quantiser, dither] : cases) {
            const tools::IndexedImage title =
                art::importPicture(art::PictureKind::title, source, "t.png", dither, quantiser, {});
            // A wrong count stops the test here, because blockError indexes the pixels without
            // checking their number.
            ASSERT_EQ(title.pixels.size(), size_t{width * height});
            EXPECT_TRUE(dacExact(title.palette, 0, 256));
            // Close to the painting everywhere, and the item takes it.
            EXPECT_LT(blockError(source, title), 4.0) << int(quantiser) << " " << int(dither);
            EXPECT_NO_THROW(art::titleImageItem(title, "t.png"));
        }
    }
}

TEST(PictureImport, DitherKeepsTheLocalAverageWhereColoursAreFew) {
    // 15 overlay colours for a smooth sweep (its top band): plain mapping bands, dithering
    // does not.
    const tools::RgbaImage source = sweep(nullptr);
    for (const art::Quantiser quantiser : {art::Quantiser::own, art::Quantiser::libimagequant}) {
        // The comparison stops at row 40 because the overlay's inner area below it is forced to
        // the clear index whatever the source shows; errors there would say nothing about
        // dithering.
        const auto error = [&](art::Dither dither) {
            return blockError(
                source,
                art::importPicture(art::PictureKind::overlay, source, "o", dither, quantiser, {}),
                40);
        };
        const double none = error(art::Dither::none);
        // Diffusion has to cut the undithered error by more than a fifth: with 10 for plain
        // mapping it must stay below 8. The ordered dither just has to be better than none.
        EXPECT_LT(error(art::Dither::diffusion), none * 0.8) << int(quantiser);
        EXPECT_LT(error(art::Dither::ordered), none) << int(quantiser);
    }
}

TEST(PictureImport, OwnQuantiserIsDeterministicAndThePaintersKeepTheirPicture) {
    const tools::RgbaImage source = sweep(nullptr);
    const auto once = [&] {
        return art::importPicture(art::PictureKind::overlay, source, "o", art::Dither::diffusion,
                                  art::Quantiser::own, {});
    };
    const tools::IndexedImage first = once();
    // Two imports of the same source must agree pixel for pixel. The comparison with the stored
    // title below relies on this: when the painter or the quantiser changes its output,
    // data/pictures/title.png has to change with it.
    EXPECT_EQ(once().pixels, first.pixels);
    // The painters go through the same quantiser: the stored title is what they paint.
    const tools::IndexedImage stored =
        tools::readIndexedPng(std::string(SOURCE_DIR) + "/data/pictures/title.png");
    const tools::IndexedImage painted = art::paintTitle();
    EXPECT_EQ(painted.pixels, stored.pixels);
    EXPECT_EQ(painted.palette, stored.palette);
}

TEST(PictureImport, OverlayTakesItsRangeWithClearPixelsAndTheInnerAreaAt240) {
    // Clear in the top band's middle; the rest of the band and the frame lines opaque.
    const tools::RgbaImage source =
        sweep([](int x, int y) { return y < 40 && x > 100 && x < 220; });
    const tools::IndexedImage overlay = art::importPicture(
        art::PictureKind::overlay, source, "o", art::Dither::ordered, art::Quantiser::own, {});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t index = overlay.pixels[y * width + x];
            // Two rules make a pixel clear: the source's alpha in the top band, and the inner
            // area, x 1..318 and y 40..198, whatever its alpha. So 150,10 and 150,100 are both
            // clear, though the second is opaque in the source, while 0,100 lies on the frame and
            // keeps a colour.
            const bool clear =
                (y < 40 && x > 100 && x < 220) || (y >= 40 && y < 199 && x > 0 && x < 319);
            // The equality works both ways: an opaque pixel must not land on 0xF0 either, which
            // leaves it the 15 indices 0xF1..0xFF.
            ASSERT_EQ(index == 0xF0, clear) << x << "," << y;
            ASSERT_GE(index, 0xF0);
        }
    }
    EXPECT_TRUE(dacExact(overlay.palette, 240, 16));
    EXPECT_NO_THROW(art::overlayBlockItem(overlay, "o"));
}

TEST(PictureImport, DissolveUsesEffectAsColoursOneToFifteen) {
    tools::Palette effectA{};
    // Entry 0 stays black and unused by the stripes. Some blues do not survive a 6-bit round trip:
    // entry 2 has 13, which would come back as 12. An import that rounded these colours would fail
    // the palette comparison below.
    for (int entry = 1; entry < 16; ++entry) {
        effectA[3 * entry] = static_cast<uint8_t>(entry * 17);
        effectA[3 * entry + 1] = static_cast<uint8_t>(255 - entry * 17);
        effectA[3 * entry + 2] = static_cast<uint8_t>(entry * 5 + 3);  // not 6-bit exact
    }
    // Stripes painted in those colours, the upper left clear.
    tools::RgbaImage source;
    source.width = width;
    source.height = height;
    source.pixels.resize(width * height * 4);
    for (int i = 0; i < width * height; ++i) {
        // Stripes are 22 pixels wide. The last one, x 308..319, has 308 / 22 = 14 and so entry 15,
        // which means that all fifteen colours occur and the remainder never wraps.
        const int entry = 1 + (i % width) / 22 % 15;
        std::memcpy(&source.pixels[4 * i], &effectA[3 * entry], 3);
        source.pixels[4 * i + 3] = i % width < 10 && i / width < 10 ? 0 : 255;
    }
    // Both dithers must give the same indices, since every opaque source colour is in the palette
    // exactly and diffusion has no error to pass on.
    for (const art::Dither dither : {art::Dither::none, art::Dither::diffusion}) {
        const tools::IndexedImage dissolve =
            art::importPicture(art::PictureKind::dissolve, source, "d", dither,
                               art::Quantiser::libimagequant, effectA);
        for (int i = 0; i < width * height; ++i) {
            const int entry = 1 + (i % width) / 22 % 15;
            const bool clear = i % width < 10 && i / width < 10;
            // Effect A's entry n is stored as 0xEF + n: entry 1 becomes 0xF0 and entry 15 becomes
            // 0xFE. That leaves 0xFF free for clear pixels.
            ASSERT_EQ(dissolve.pixels[i], clear ? 0xFF : 0xEF + entry) << i;
        }
        // The preview palette holds effect A's colours as stored.
        EXPECT_TRUE(std::equal(effectA.begin() + 3, effectA.begin() + 48,
                               dissolve.palette.begin() + 3 * 240));
        EXPECT_NO_THROW(art::dissolveBlockItem(dissolve, "d"));
    }
}

TEST(PictureImport, IndexedPngWithTransparencyKeepsItsIndices) {
    // A palette PNG with a transparency chunk, as paint programs save a clear colour.
    std::vector<uint8_t> pixels(width * height);
    std::vector<uint8_t> colormap(256 * 4);
    for (int i = 0; i < 256; ++i) {
        // Red rises and green falls with the index, so no two entries are alike and a reader that
        // reordered or merged the palette would be caught.
        colormap[4 * i] = static_cast<uint8_t>(i);
        colormap[4 * i + 1] = static_cast<uint8_t>(255 - i);
        colormap[4 * i + 2] = 7;
        colormap[4 * i + 3] = i == 240 ? 0 : 255;
    }
    for (size_t i = 0; i < pixels.size(); ++i) {
        // 7 and 16 have no common factor, so any 16 neighbouring pixels use all the values
        // 240..255. The first pixel is 240, the clear one, and the second is 247; the alpha checks
        // at the end depend on these two.
        pixels[i] = static_cast<uint8_t>(240 + (i * 7 % 16));
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    image.colormap_entries = 256;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(
        png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap.data()));
    std::vector<uint8_t> bytes(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0,
                                          colormap.data()));
    bytes.resize(size);
    const tools::IndexedImage read = tools::decodeIndexedPng(bytes, "clear.png");
    EXPECT_EQ(read.pixels, pixels);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(read.palette[3 * i], i);
        ASSERT_EQ(read.palette[3 * i + 1], 255 - i);
    }
    EXPECT_NO_THROW(art::overlayBlockItem(read, "clear.png"));
    // Read as colours, entry 240 is clear.
    const tools::RgbaImage rgba = tools::decodeRgbaPng(bytes, "clear.png");
    EXPECT_EQ(rgba.pixels[3], 0);
    EXPECT_EQ(rgba.pixels[4 + 3], 255);
}

using tooltest::Outcome;
// Also captures the error stream, which the checks on refusal messages need.
Outcome run(const std::string& command) {
    return tooltest::runWithErrors(command);
}

TEST(PictureImport, CommandsMakeSourcesTheBuildAccepts) {
    const fs::path dir = fs::path(BINARY_DIR) / "test-output" / "picture-import";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string tool = std::string(BINARY_DIR) + "/tools/contenttool";
    const std::string pictures = std::string(SOURCE_DIR) + "/data/pictures/";
    const std::string painted = (dir / "painted.png").string();
    tools::writeFileAtomically(
        painted, encodeRgbaPng(sweep([](int x, int y) { return y < 40 && x > 100 && x < 220; })));
    const std::string d = dir.string() + "/";
    // Covers the defaults and both ways of writing an option, with an equals sign and with a
    // space. Each round overwrites title.png, and title-image then has to accept the new one.
    for (const char* options : {"", "--dither=diffusion --quantiser own", "--dither none"}) {
        EXPECT_EQ(run(tool + " import-picture title " + painted + " " + d + "title.png " + options)
                      .exitCode,
                  0)
            << options;
        EXPECT_EQ(run(tool + " title-image " + d + "title.png " + d + "title.hsi").exitCode, 0);
    }
    // This and the dissolve import must succeed before going on, as the pack commands and the
    // palette steps below read the pictures they write.
    ASSERT_EQ(run(tool + " import-picture overlay " + painted + " " + d + "overlay.png").exitCode,
              0);
    ASSERT_EQ(run(tool + " import-picture dissolve " + painted + " " + d +
                  "dissolve.png --effect-a-palette " + pictures + "effect-a-palette.png")
                  .exitCode,
              0);
    EXPECT_EQ(run(tool + " pack-overlay " + d + "overlay.png " + d + "o.pak").exitCode, 0);
    EXPECT_EQ(run(tool + " pack-dissolve " + d + "dissolve.png " + d + "d.pak").exitCode, 0);
    // A new overlay's colours go into the effect swatches, which the build then accepts.
    fs::copy_file(pictures + "effect-a-palette.png", d + "a.png");
    const std::string effect =
        tool + " effect-palette a " + d + "a.png " + d + "overlay.png " + d + "a.bin";
    // The same command is run twice. It first fails because the copied swatch still carries the
    // colours of the committed overlay; copy-overlay-colours then changes a.png in place, and the
    // command passes.
    EXPECT_THAT(run(effect).output, HasSubstr("must be the overlay picture's colours"));
    EXPECT_EQ(run(tool + " copy-overlay-colours " + d + "overlay.png " + d + "a.png").exitCode, 0);
    EXPECT_EQ(run(effect).exitCode, 0);

    const struct {
        std::string arguments;
        const char* message;
    } refusals[] = {
        {"import-picture title " + pictures + "effect-a-palette.png " + d + "x.png",
         "effect-a-palette.png: must be 320x200, not 128x128"},
        {"import-picture title " + painted + " " + d + "x.png --dither floyd",
         "--dither is none, ordered or diffusion, not 'floyd'"},
        {"import-picture title " + painted + " " + d + "x.png --quantiser best",
         "--quantiser is libimagequant or own, not 'best'"},
        {"import-picture logo " + painted + " " + d + "x.png",
         "the picture is title, overlay or dissolve, not 'logo'"},
        {"import-picture dissolve " + painted + " " + d + "x.png", "needs --effect-a-palette"},
        {"import-picture title " + d + "missing.png " + d + "x.png", "missing.png: cannot read"},
    };
    // No earlier command writes x.png, so finding it after a refusal would mean that the refused
    // command had left output behind.
    for (const auto& c : refusals) {
        const Outcome outcome = run(tool + " " + c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << c.arguments;
        EXPECT_THAT(outcome.output, HasSubstr(c.message));
        EXPECT_FALSE(fs::exists(d + "x.png"));
    }
}

}  // namespace
