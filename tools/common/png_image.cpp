// PNG reading and writing through libpng's simplified API.
#include "tools/common/png_image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "tools/common/command.h"
#include "tools/common/files.h"

namespace tools {

namespace {

// A picture of WIDTH x HEIGHT in FORMAT to write.
png_image imageToWrite(int width, int height, png_uint_32 format) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    return image;
}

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

// Larger pictures than any the pipeline uses are refused before their pixels are allocated.
constexpr png_uint_32 largestSide = 16384;

// A simplified-API read in progress; frees libpng's state on every way out.
class PngReader {
  public:
    PngReader(const std::string& path, const std::vector<uint8_t>& bytes) : path_(path) {
        std::memset(&image_, 0, sizeof image_);
        image_.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image_, bytes.data(), bytes.size())) {
            failAt(path, 0, std::string("not a readable PNG: ") + image_.message);
        }
        // libpng stops at the end of the pixel data and never looks for the end chunk: a file
        // cut short after its pixels would pass as whole.
        const uint8_t endChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        if (bytes.size() < sizeof endChunk ||
            std::memcmp(bytes.data() + bytes.size() - sizeof endChunk, endChunk, sizeof endChunk) !=
                0) {
            png_image_free(&image_);
            failAt(path, 0, "not a whole PNG: it does not end with the IEND chunk");
        }
        if (image_.width > largestSide || image_.height > largestSide) {
            png_image_free(&image_);
            failAt(path, 0,
                   "a picture of " + std::to_string(image_.width) + "x" +
                       std::to_string(image_.height) + " is larger than any the tools read");
        }
    }
    ~PngReader() { png_image_free(&image_); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_image& image() { return image_; }

    void finish(void* pixels, void* colormap) {
        if (!png_image_finish_read(&image_, nullptr, pixels, 0, colormap)) {
            failAt(path_, 0, std::string("bad PNG data: ") + image_.message);
        }
    }

  private:
    const std::string& path_;
    png_image image_;
};

// A picture of one or more bytes per pixel (RgbImage, RgbaImage) in libpng's FORMAT.
template <typename Image>
Image decodeDirect(const std::vector<uint8_t>& bytes, const std::string& path, png_uint_32 format) {
    PngReader reader(path, bytes);
    png_image& image = reader.image();
    image.format = format;
    Image decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.pixels.resize(PNG_IMAGE_SIZE(image));
    reader.finish(decoded.pixels.data(), nullptr);
    return decoded;
}

}  // namespace

std::vector<uint8_t> encodeIndexedPng(const IndexedImage& indexed) {
    png_image image = imageToWrite(indexed.width, indexed.height, PNG_FORMAT_RGB_COLORMAP);
    image.colormap_entries = 256;
    return encode(image, indexed.pixels.data(), indexed.palette.data());
}

void writeIndexedPng(const std::string& path, const IndexedImage& image) {
    writeFileAtomically(path, encodeIndexedPng(image));
}

void writeRgbPng(const std::string& path, const RgbImage& rgb) {
    png_image image = imageToWrite(rgb.width, rgb.height, PNG_FORMAT_RGB);
    writeFileAtomically(path, encode(image, rgb.pixels.data(), nullptr));
}

IndexedImage decodeIndexedPng(const std::vector<uint8_t>& bytes, const std::string& path) {
    PngReader reader(path, bytes);
    png_image& image = reader.image();
    if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
        failAt(path, 0, "not an indexed (palette) PNG");
    }
    // With a transparency chunk the colour map is read with its alpha: asked for without it,
    // libpng would blend the clear entries into a new map and renumber the pixels.
    const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = alpha ? PNG_FORMAT_RGBA_COLORMAP : PNG_FORMAT_RGB_COLORMAP;
    IndexedImage indexed;
    indexed.width = static_cast<int>(image.width);
    indexed.height = static_cast<int>(image.height);
    indexed.pixels.resize(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    reader.finish(indexed.pixels.data(), colormap.data());
    // An index past the palette has no colour; libpng passes it on as it stands.
    for (size_t i = 0; i < indexed.pixels.size(); ++i) {
        if (indexed.pixels[i] >= image.colormap_entries) {
            failAt(path, 0,
                   "the pixel at (" + std::to_string(i % image.width) + ", " +
                       std::to_string(i / image.width) + ") is colour " +
                       std::to_string(indexed.pixels[i]) + " of a palette of " +
                       std::to_string(image.colormap_entries));
        }
    }
    const size_t stride = alpha ? 4 : 3;
    for (size_t entry = 0; entry < 256 && entry * stride + 2 < colormap.size(); ++entry) {
        std::memcpy(indexed.palette.data() + 3 * entry, colormap.data() + stride * entry, 3);
    }
    return indexed;
}

RgbImage decodeRgbPng(const std::vector<uint8_t>& bytes, const std::string& path) {
    return decodeDirect<RgbImage>(bytes, path, PNG_FORMAT_RGB);
}

RgbaImage decodeRgbaPng(const std::vector<uint8_t>& bytes, const std::string& path) {
    return decodeDirect<RgbaImage>(bytes, path, PNG_FORMAT_RGBA);
}

IndexedImage readIndexedPng(const std::string& path) {
    return decodeIndexedPng(readFile(path, pictureFile), path);
}

RgbImage readRgbPng(const std::string& path) {
    return decodeRgbPng(readFile(path, pictureFile), path);
}

}  // namespace tools
