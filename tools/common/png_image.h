// PNG in and out for the tools (libpng's simplified API): indexed pictures with their palette,
// and RGB pictures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// 8-bit palette colours, red, green, blue.
using Palette = std::array<uint8_t, 768>;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height palette indices, row-major
    Palette palette{};
};

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x (red, green, blue)
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height x (red, green, blue, alpha 0 clear..255)
};

std::vector<uint8_t> encodeIndexedPng(const IndexedImage& image);
void writeIndexedPng(const std::string& path, const IndexedImage& image);
void writeRgbPng(const std::string& path, const RgbImage& image);

// Reads a palette PNG as it stands (indices and palette; a transparency chunk is read and its
// alpha left out). A PNG that is not indexed is rejected with a ToolError naming the file.
IndexedImage readIndexedPng(const std::string& path);
RgbImage readRgbPng(const std::string& path);
// The same from bytes already read; `path` names them in error lines.
IndexedImage decodeIndexedPng(const std::vector<uint8_t>& bytes, const std::string& path);
RgbImage decodeRgbPng(const std::vector<uint8_t>& bytes, const std::string& path);
// Any PNG (true colour, grey or indexed, with or without alpha) as 8-bit RGBA.
RgbaImage decodeRgbaPng(const std::vector<uint8_t>& bytes, const std::string& path);

}  // namespace tools
