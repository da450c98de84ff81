// The embedded items made from the editable pictures in data/pictures/: each checks its source
// and throws a ToolError with one line naming the file on anything the show cannot use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/png_image.h"

namespace art {

// Palette entries 240..255: the overlay's colours in every part.
inline constexpr int overlayFirstColour = 240;
inline constexpr int overlayColourCount = 16;

// Overlay: 320x200 of F0h..FFh, F0h the transparent background of the top band.
std::vector<uint8_t> overlayBlockItem(const tools::IndexedImage& overlay, const std::string& name);

// The overlay picture's palette entries 240..255 (48 bytes).
std::vector<uint8_t> overlayColoursItem(const tools::IndexedImage& overlay);

// Dissolve: 320x200 of F0h..FFh (FFh transparent); the block, then FFh and three zero bytes.
std::vector<uint8_t> dissolveBlockItem(const tools::IndexedImage& dissolve,
                                       const std::string& name);

// Title: 320x200 with 256 colours, as HSI Raw.
std::vector<uint8_t> titleImageItem(const tools::IndexedImage& title, const std::string& name);

// Effect palettes, from a swatch PNG whose palette index i is the colour of DAC entry i. Its
// entries 240..255 must be the overlay colours. Effect A: entries 1..255, then entry 0 as the
// unused 256th colour (768 bytes); effect B: entries 0..239 (720 bytes), the overlay colours
// follow as their own item.
enum class Effect { a, b };
std::vector<uint8_t> effectPaletteItem(Effect effect, const tools::IndexedImage& palette,
                                       const std::string& name, const tools::IndexedImage& overlay);

// The palette a dump shows the dissolve picture with: effect A's stored colour k is DAC entry
// k + 1, and the picture's values 01h..0Fh are DAC entries 1..15.
tools::Palette dacPaletteOfEffectA(const std::vector<uint8_t>& effectAItem);

}  // namespace art
