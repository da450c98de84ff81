// Importing painted pictures: the item's colour range, its clear colour, then the quantiser.
#include "tools/art/picture_import.h"

#include "tools/art/picture_formats.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/files.h"

namespace art {
namespace {

// Turns an RGBA picture into indices of the range its kind may use. Each pixel first becomes a
// colour and an opaque flag; the quantiser then works on numbers from 0, and the last two loops
// shift its indices and palette by the same offset. The kind decides three things together: how
// many or which colours are offered, where they start, and which index clear pixels take.
constexpr int overlayBandRows = 40;
constexpr uint8_t overlayClear = 0xF0;
constexpr uint8_t dissolveClear = 0xFF;

bool clear(const tools::RgbaImage& picture, size_t i) {
    return picture.pixels[4 * i + 3] < 128;
}

// The inner area of the overlay (rows 40..198 within the side lines), which is never drawn.
bool overlayInner(int x, int y) {
    return y >= overlayBandRows && y < pictureHeight - 1 && x > 0 && x < pictureWidth - 1;
}

}  // namespace

PictureKind pictureKindByName(const std::string& name) {
    if (name == "title") {
        return PictureKind::title;
    }
    if (name == "overlay") {
        return PictureKind::overlay;
    }
    if (name == "dissolve") {
        return PictureKind::dissolve;
    }
    throw tools::ToolError("the picture is title, overlay or dissolve, not '" + name + "'");
}

tools::IndexedImage importPicture(PictureKind kind, const tools::RgbaImage& picture,
                                  const std::string& name, Dither dither, Quantiser quantiser,
                                  const tools::Palette& effectA) {
    // The loops below index by the fixed picture size, so any other size has to be refused first.
    if (picture.width != pictureWidth || picture.height != pictureHeight) {
        tools::failAt(name, 0,
                      "must be 320x200, not " + std::to_string(picture.width) + "x" +
                          std::to_string(picture.height));
    }
    const size_t count = static_cast<size_t>(pictureWidth) * pictureHeight;
    std::vector<Rgb> pixels(count);
    std::vector<bool> opaque(count, true);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = &picture.pixels[4 * i];
        pixels[i] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
        if (kind == PictureKind::title) {
            // On black, as the screen around the title is.
            pixels[i] = pixels[i] * (p[3] / 255.0f);
        } else {
            const int x = static_cast<int>(i % pictureWidth),
                      y = static_cast<int>(i / pictureWidth);
            // Inner overlay pixels are left out whatever they hold, so they use up none of the 15
            // colours.
            opaque[i] = !clear(picture, i) && !(kind == PictureKind::overlay && overlayInner(x, y));
        }
    }

    QuantizeRequest request;
    request.dither = dither;
    request.quantiser = quantiser;
    int first = 0;
    uint8_t clearIndex = 0;
    tools::IndexedImage image;
    image.width = pictureWidth;
    image.height = pictureHeight;
    switch (kind) {
        case PictureKind::title:
            request.colours = 256;
            break;
        case PictureKind::overlay:
            // One colour fewer than the range holds, because index 240 is kept for clear pixels;
            // the quantiser's colour 0 lands on 241.
            request.colours = overlayColourCount - 1;
            first = overlayFirstColour + 1;
            clearIndex = overlayClear;
            break;
        case PictureKind::dissolve:
            // Starts at entry 1, so fixed colour 0 is effect A's entry 1 and is written as index
            // 240. The fifteenth lands on 254, leaving 255 for clear pixels.
            for (int entry = 1; entry < overlayColourCount; ++entry) {
                request.fixed.push_back(art::entry(effectA, entry));
            }
            first = overlayFirstColour;
            clearIndex = dissolveClear;
            break;
    }
    const Quantized quantized =
        quantizeColours(pixels, opaque, pictureWidth, pictureHeight, request);
    image.pixels.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const int index = quantized.indices[i];
        // A negative index marks a pixel without a colour, which takes the kind's clear index
        // instead of the offset.
        image.pixels[i] = index < 0 ? clearIndex : static_cast<uint8_t>(first + index);
    }
    // Must use the same offset as the pixels, or the indices would point at the wrong colours.
    for (size_t i = 0; i < quantized.palette.size(); ++i) {
        // The dissolve shows effect A's colours: the picture's palette previews them as stored.
        const Rgb colour = request.fixed.empty() ? quantized.palette[i] : request.fixed[i];
        setEntry(image.palette, first + static_cast<int>(i), colour);
    }
    return image;
}

}  // namespace art
