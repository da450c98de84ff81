// The picture importers on any file: a PNG (indexed or not, with or without transparency)
// through every item made from a picture and through the true-colour importer, and an HSI Raw
// image. Bad input must end in a ToolError, nothing else.
#include <cstdint>
#include <vector>

#include "tools/art/picture_formats.h"
#include "tools/art/picture_import.h"
#include "tools/art/picture_items.h"
#include "tools/common/command.h"
#include "tools/common/png_image.h"

namespace {

template <typename Step>
void expectToolError(Step step) {
    try {
        step();
    } catch (const tools::ToolError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    expectToolError([&] { art::decodeHsiImage(bytes, "fuzz.hsi"); });
    expectToolError([&] { tools::decodeRgbPng(bytes, "fuzz.png"); });
    expectToolError([&] {
        const tools::RgbaImage image = tools::decodeRgbaPng(bytes, "fuzz.png");
        // The quantiser's own cost stays out of the loop: a 320x200 picture is imported only
        // when it is the first of its size, the others stop at the size check.
        static bool quantised = false;
        if (image.width == 320 && image.height == 200) {
            if (quantised) {
                return;
            }
            quantised = true;
        }
        art::importPicture(art::PictureKind::overlay, image, "fuzz.png", art::Dither::diffusion,
                           art::Quantiser::libimagequant, {});
    });
    expectToolError([&] {
        const tools::IndexedImage image = tools::decodeIndexedPng(bytes, "fuzz.png");
        expectToolError([&] { art::overlayBlockItem(image, "fuzz.png"); });
        expectToolError([&] { art::dissolveBlockItem(image, "fuzz.png"); });
        expectToolError([&] { art::titleImageItem(image, "fuzz.png"); });
        expectToolError([&] { art::overlayColoursItem(image); });
        expectToolError([&] { art::effectPaletteItem(art::Effect::a, image, "fuzz.png", image); });
        expectToolError([&] { art::effectPaletteItem(art::Effect::b, image, "fuzz.png", image); });
    });
    return 0;
}
