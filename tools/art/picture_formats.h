// The picture formats of the embedded data: PackedBlock (run-length, values 80h..FFh, runs of
// F0h..FFh) and the HSI Raw title image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/vga.h"
#include "tools/common/png_image.h"

namespace art {

inline constexpr int pictureWidth = hardware::vga::mode13hWidth;
inline constexpr int pictureHeight = hardware::vga::mode13hHeight;
inline constexpr size_t pictureBytes = hardware::vga::mode13hBytes;

// Runs of two or more pixels of F0h..FFh become run items (up to 2047 pixels each), everything
// else literals. Throws a ToolError naming `name` for a value below 80h, which the format cannot
// carry, or a picture that is not 64,000 bytes.
std::vector<uint8_t> encodePackedBlock(const std::vector<uint8_t>& pixels, const std::string& name);

// HSI Raw, version 4, big-endian header, the palette at 32 and the pixels at 800.
inline constexpr size_t hsiPaletteOffset = 32;
inline constexpr size_t hsiPixelsOffset = 800;
inline constexpr size_t hsiImageSize = hsiPixelsOffset + pictureBytes;
std::vector<uint8_t> encodeHsiImage(const tools::IndexedImage& image, const std::string& name);
tools::IndexedImage decodeHsiImage(const std::vector<uint8_t>& bytes, const std::string& name);

}  // namespace art
