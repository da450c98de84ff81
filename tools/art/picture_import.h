// Pictures from any paint program: a PNG of any kind (true colour or grey, with or without
// alpha, or indexed) turned into the source PNG of one of the show's pictures, its pixels in the
// palette indices that the picture's item allows.
#pragma once

#include <string>

#include "tools/art/quantize.h"
#include "tools/common/png_image.h"

namespace art {

enum class PictureKind {
    title,     // 256 colours of its own, indices 0..255; clear pixels are black
    overlay,   // 15 colours of its own at 241..255; clear pixels and the inner area 240 (black)
    dissolve,  // effect A's colours 1..15 at 240..254; clear pixels 255
};

// "title", "overlay", "dissolve"; throws a ToolError for another word.
PictureKind pictureKindByName(const std::string& name);

// A pixel is clear when its alpha is below 128. `effectA` is the effect A swatch (its palette
// entries 1..15 are the dissolve's colours); only the dissolve reads it. Throws a ToolError
// naming `name` for a picture that is not 320x200.
tools::IndexedImage importPicture(PictureKind kind, const tools::RgbaImage& picture,
                                  const std::string& name, Dither dither, Quantiser quantiser,
                                  const tools::Palette& effectA);

}  // namespace art
