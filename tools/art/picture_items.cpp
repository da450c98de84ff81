// Checks and conversions from the source pictures to the embedded items.
#include "tools/art/picture_items.h"

#include <cstring>

#include "tools/art/picture_formats.h"
#include "tools/common/files.h"

namespace art {
namespace {

// Checks source pictures and cuts them into the byte sequences that get embedded. Pixel items pass
// a size or colour range check and then go to the encoders; palette items are slices of three
// bytes per entry. The effect palettes are also compared with the overlay picture, whose colours
// they must repeat. Effect A's item is stored rotated by one entry, and dacPaletteOfEffectA turns
// it back.
void expectScreenPicture(const tools::IndexedImage& image, const std::string& name) {
    if (image.width != pictureWidth || image.height != pictureHeight) {
        tools::failAt(name, 0,
                      "must be 320x200, not " + std::to_string(image.width) + "x" +
                          std::to_string(image.height));
    }
}

// Every pixel an index of the overlay's colour range F0h..FFh.
void expectOverlayRange(const tools::IndexedImage& image, const std::string& name) {
    expectScreenPicture(image, name);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Stricter than the packed format, which would also accept 80h..EFh.
        if (image.pixels[i] < 0xF0) {
            tools::failAt(name, 0,
                          "pixel " + std::to_string(i % pictureWidth) + "," +
                              std::to_string(i / pictureWidth) + " uses colour " +
                              std::to_string(image.pixels[i]) +
                              "; only colours 240..255 are allowed");
        }
    }
}

std::vector<uint8_t> paletteBytes(const tools::Palette& palette, int first, int count) {
    return std::vector<uint8_t>(palette.begin() + 3 * first, palette.begin() + 3 * (first + count));
}

}  // namespace

std::vector<uint8_t> overlayBlockItem(const tools::IndexedImage& overlay, const std::string& name) {
    expectOverlayRange(overlay, name);
    return encodePackedBlock(overlay.pixels, name);
}

std::vector<uint8_t> overlayColoursItem(const tools::IndexedImage& overlay) {
    return paletteBytes(overlay.palette, overlayFirstColour, overlayColourCount);
}

std::vector<uint8_t> dissolveBlockItem(const tools::IndexedImage& dissolve,
                                       const std::string& name) {
    expectOverlayRange(dissolve, name);
    std::vector<uint8_t> item = encodePackedBlock(dissolve.pixels, name);
    // Four fixed bytes follow the packed pixels here, unlike in the overlay's item.
    item.insert(item.end(), {0xFF, 0x00, 0x00, 0x00});
    return item;
}

std::vector<uint8_t> titleImageItem(const tools::IndexedImage& title, const std::string& name) {
    expectScreenPicture(title, name);
    return encodeHsiImage(title, name);
}

std::vector<uint8_t> effectPaletteItem(Effect effect, const tools::IndexedImage& palette,
                                       const std::string& name,
                                       const tools::IndexedImage& overlay) {
    // Compared byte for byte, so a recoloured overlay needs both effect palettes updated as well.
    if (paletteBytes(palette.palette, overlayFirstColour, overlayColourCount) !=
        overlayColoursItem(overlay)) {
        tools::failAt(name, 0,
                      "palette entries 240..255 must be the overlay picture's colours 240..255");
    }
    if (effect == Effect::b) {
        // Effect B leaves out the shared overlay colours: entries 0..239, 720 bytes.
        return paletteBytes(palette.palette, 0, overlayFirstColour);
    }
    // Effect A's item holds entries 1..255 and then entry 0, 768 bytes in all. Changing this order
    // means changing dacPaletteOfEffectA too.
    std::vector<uint8_t> item = paletteBytes(palette.palette, 1, 255);
    const std::vector<uint8_t> entry0 = paletteBytes(palette.palette, 0, 1);
    item.insert(item.end(), entry0.begin(), entry0.end());
    return item;
}

tools::Palette dacPaletteOfEffectA(const std::vector<uint8_t>& effectAItem) {
    tools::Palette palette{};
    // The item's first 765 bytes go back to entries 1..255. Its trailing entry 0 is not copied, so
    // that entry stays black; a shorter item leaves the remaining entries black too.
    std::memcpy(palette.data() + 3, effectAItem.data(), std::min<size_t>(effectAItem.size(), 765));
    return palette;
}

}  // namespace art
