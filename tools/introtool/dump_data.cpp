// dump-data: every embedded item in its own file, and every picture and palette as a PNG.
#include <cstring>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "intro/packed_block.h"
#include "tools/art/painters.h"
#include "tools/art/picture_formats.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/png_image.h"

namespace {

// Writes the embedded items out twice over: first every item as its raw bytes, then the pictures
// and palettes again as PNGs. Packed pictures are unpacked as the show does it and get their
// colours from separate palette items. The overlay's colours are therefore fetched once and used
// both for the overlay picture and for effect B's swatch.
int dumpData(int argc, char** argv);

const tools::Command command{
    "dump-data", "DIR", "writes every embedded item to DIR, and its pictures as PNG", dumpData};
const tools::CommandRegistrar registrar(command);

std::vector<uint8_t> itemBytes(EmbeddedItemId id) {
    const uint8_t* data = embeddedItem(id);
    return std::vector<uint8_t>(data, data + embeddedItemSize(id));
}

std::string pngName(EmbeddedItemId id) {
    const std::string name = embeddedItemFileNames[static_cast<int>(id)];
    // Swaps the extension after the last dot, so "overlay.pak" gives "overlay.png" next to the raw
    // item.
    return name.substr(0, name.find_last_of('.')) + ".png";
}

// A packed picture as the show decodes it.
tools::IndexedImage unpacked(EmbeddedItemId id, const tools::Palette& palette) {
    tools::IndexedImage image;
    image.width = art::pictureWidth;
    image.height = art::pictureHeight;
    // unpackBlock is given no output size, so the buffer must hold whatever it writes; this one
    // has 65,536 bytes, zeroed.
    std::vector<uint8_t> region(0x10000);
    unpackBlock(embeddedItem(id), embeddedItemSize(id), region.data());
    // Only the leading packedPictureBytes are the picture; the rest of the region is dropped.
    image.pixels.assign(region.begin(), region.begin() + packedPictureBytes);
    image.palette = palette;
    return image;
}

tools::Palette paletteFrom(const std::vector<uint8_t>& bytes, size_t firstEntry) {
    // Zeroed first, so entries that bytes does not cover come out black.
    tools::Palette palette{};
    // A colour takes three bytes, so entry 240 starts at byte 720. The shorter of source and
    // remaining room is copied; firstEntry must lie within the palette, or the subtraction would
    // wrap.
    std::memcpy(palette.data() + 3 * firstEntry, bytes.data(),
                std::min(bytes.size(), palette.size() - 3 * firstEntry));
    return palette;
}

int dumpData(int argc, char** argv) {
    tools::expectArguments(command, argc, 2);
    const std::string dir = argv[1];
    tools::makeDirectories(dir);
    for (int i = 0; i < embeddedItemCount; ++i) {
        // The cast relies on the ids running from 0 without gaps, in the order of the file names.
        const EmbeddedItemId id = static_cast<EmbeddedItemId>(i);
        tools::writeFileAtomically(dir + "/" + embeddedItemFileNames[i], itemBytes(id));
    }
    const auto out = [&dir](EmbeddedItemId id) { return dir + "/" + pngName(id); };

    const std::vector<uint8_t> overlayColours = itemBytes(EmbeddedItemId::overlayColours);
    tools::writeIndexedPng(out(EmbeddedItemId::overlayBlock),
                           unpacked(EmbeddedItemId::overlayBlock,
                                    paletteFrom(overlayColours, art::overlayFirstColour)));

    const std::vector<uint8_t> effectA = itemBytes(EmbeddedItemId::effectAPalette);
    tools::IndexedImage dissolve =
        unpacked(EmbeddedItemId::dissolveBlock, art::dacPaletteOfEffectA(effectA));
    // Changes the pixels in place, so it has to run between the unpacking and the PNG.
    applyDissolvePostPass(dissolve.pixels.data());
    tools::writeIndexedPng(out(EmbeddedItemId::dissolveBlock), dissolve);

    tools::writeIndexedPng(out(EmbeddedItemId::effectAPalette),
                           art::paletteSwatch(art::dacPaletteOfEffectA(effectA)));
    tools::Palette effectB = paletteFrom(itemBytes(EmbeddedItemId::effectBPalette), 0);
    // Lays the overlay's colours over effect B's own entries from overlayFirstColour on. Done
    // after the palette is loaded, which would otherwise overwrite them.
    std::memcpy(effectB.data() + 3 * art::overlayFirstColour, overlayColours.data(),
                std::min<size_t>(overlayColours.size(), 3 * art::overlayColourCount));
    tools::writeIndexedPng(out(EmbeddedItemId::effectBPalette), art::paletteSwatch(effectB));

    tools::writeIndexedPng(
        out(EmbeddedItemId::titleImage),
        art::decodeHsiImage(itemBytes(EmbeddedItemId::titleImage),
                            embeddedItemFileNames[static_cast<int>(EmbeddedItemId::titleImage)]));
    return 0;
}

}  // namespace
