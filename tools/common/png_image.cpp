// PNG reading and writing through libpng's simplified API.
#include "tools/common/png_image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "tools/common/command.h"
#include "tools/common/files.h"

namespace tools {

namespace {

std::vector<uint8_t> encode(png_image& image, const void* pixels, const void* colormap) {
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap)) {
        throw ToolError(std::string("png: ") + image.message);
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap)) {
        throw ToolError(std::string("png: ") + image.message);
    }
    bytes.resize(size);
    return bytes;
}

png_image beginRead(const std::string& path, const std::vector<uint8_t>& bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        failAt(path, 0, std::string("not a readable PNG: ") + image.message);
    }
    return image;
}

}  // namespace

std::vector<uint8_t> encodeIndexedPng(const IndexedImage& indexed) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(indexed.width);
    image.height = static_cast<png_uint_32>(indexed.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    return encode(image, indexed.pixels.data(), indexed.palette.data());
}

void writeIndexedPng(const std::string& path, const IndexedImage& image) {
    writeFileAtomically(path, encodeIndexedPng(image));
}

void writeRgbPng(const std::string& path, const RgbImage& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rgb.width);
    image.height = static_cast<png_uint_32>(rgb.height);
    image.format = PNG_FORMAT_RGB;
    writeFileAtomically(path, encode(image, rgb.pixels.data(), nullptr));
}

IndexedImage readIndexedPng(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    png_image image = beginRead(path, bytes);
    if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        png_image_free(&image);
        failAt(path, 0, "not an indexed (palette) PNG");
    }
    image.format = PNG_FORMAT_RGB_COLORMAP;
    IndexedImage indexed;
    indexed.width = static_cast<int>(image.width);
    indexed.height = static_cast<int>(image.height);
    indexed.pixels.resize(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, indexed.pixels.data(), 0, colormap.data())) {
        failAt(path, 0, std::string("bad PNG data: ") + image.message);
    }
    const size_t colours = std::min<size_t>(colormap.size(), indexed.palette.size());
    std::memcpy(indexed.palette.data(), colormap.data(), colours);
    return indexed;
}

RgbImage readRgbPng(const std::string& path) {
    const std::vector<uint8_t> bytes = readFile(path);
    png_image image = beginRead(path, bytes);
    image.format = PNG_FORMAT_RGB;
    RgbImage rgb;
    rgb.width = static_cast<int>(image.width);
    rgb.height = static_cast<int>(image.height);
    rgb.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.pixels.data(), 0, nullptr)) {
        failAt(path, 0, std::string("bad PNG data: ") + image.message);
    }
    return rgb;
}

}  // namespace tools
