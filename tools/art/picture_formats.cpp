// PackedBlock encoding and decoding, HSI Raw writing and reading.
#include "tools/art/picture_formats.h"

#include <cstring>

#include "tools/common/files.h"

namespace art {
namespace {

// Converts 320x200 pictures to the two embedded formats and reads the HSI one back. The packed
// form tells its items apart by the top bit of the first byte: set for a literal pixel, clear for
// a two-byte run. The HSI form is a fixed layout of header, palette and pixels. Wrong sizes or
// values are reported under the caller's picture name before they are stored.
constexpr uint8_t runValueBase = 0xF0;
// A run item has 7 length bits in its first byte and 4 in its second.
constexpr size_t longestRun = 127 + 128 * 15;  // 2047

void expectPictureSize(size_t size, const std::string& name) {
    if (size != pictureBytes) {
        tools::failAt(name, 0,
                      "a picture has 64,000 pixels (320x200), not " + std::to_string(size));
    }
}

void putBigEndian16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<uint8_t>(value & 0xFF);
}

uint16_t bigEndian16(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

const char hsiMagic[] = "mhwanh";

}  // namespace

std::vector<uint8_t> encodePackedBlock(const std::vector<uint8_t>& pixels,
                                       const std::string& name) {
    expectPictureSize(pixels.size(), name);
    std::vector<uint8_t> block;
    size_t i = 0;
    while (i < pixels.size()) {
        const uint8_t value = pixels[i];
        if (value < 0x80) {
            tools::failAt(name, 0,
                          "pixel " + std::to_string(i % pictureWidth) + "," +
                              std::to_string(i / pictureWidth) + " has value " +
                              std::to_string(value) + "; a packed picture holds 128..255 only");
        }
        size_t run = 1;
        // Only values from F0h up can run, since a run item has just four bits for the value;
        // repeated pixels of 80h..EFh cost one byte each.
        if (value >= runValueBase) {
            // Longer runs split: 64,000 equal pixels make 31 items of 2047 and one of 543.
            while (i + run < pixels.size() && pixels[i + run] == value && run < longestRun) {
                ++run;
            }
        }
        if (run == 1) {
            block.push_back(value);
        } else {
            // Example: 300 pixels of F3h give 2Ch (300 & 7Fh = 44), then 32h: 3 for the value and
            // 2 for 300 >> 7.
            block.push_back(static_cast<uint8_t>(run & 0x7F));
            block.push_back(static_cast<uint8_t>((value - runValueBase) << 4 | run >> 7));
        }
        i += run;
    }
    return block;
}

std::vector<uint8_t> encodeHsiImage(const tools::IndexedImage& image, const std::string& name) {
    if (image.width != pictureWidth || image.height != pictureHeight) {
        tools::failAt(name, 0,
                      "the title picture is 320x200, not " + std::to_string(image.width) + "x" +
                          std::to_string(image.height));
    }
    expectPictureSize(image.pixels.size(), name);
    // Starting from zeros leaves header bytes 14..31 at zero.
    std::vector<uint8_t> bytes(hsiImageSize, 0);
    std::memcpy(bytes.data(), hsiMagic, 6);
    putBigEndian16(bytes, 6, 4);
    putBigEndian16(bytes, 8, pictureWidth);
    putBigEndian16(bytes, 10, pictureHeight);
    putBigEndian16(bytes, 12, 256);
    std::memcpy(bytes.data() + hsiPaletteOffset, image.palette.data(), image.palette.size());
    std::memcpy(bytes.data() + hsiPixelsOffset, image.pixels.data(), pictureBytes);
    return bytes;
}

tools::IndexedImage decodeHsiImage(const std::vector<uint8_t>& bytes, const std::string& name) {
    // The size is tested first, so the header reads and copies below stay inside the buffer; bytes
    // beyond the image size are ignored.
    if (bytes.size() < hsiImageSize || std::memcmp(bytes.data(), hsiMagic, 6) != 0) {
        tools::failAt(name, 0, "not an HSI Raw image of 320x200 with 256 colours");
    }
    if (bigEndian16(bytes, 8) != pictureWidth || bigEndian16(bytes, 10) != pictureHeight ||
        bigEndian16(bytes, 12) != 256) {
        tools::failAt(name, 0, "the HSI header does not read 320x200 with 256 palette entries");
    }
    tools::IndexedImage image;
    image.width = pictureWidth;
    image.height = pictureHeight;
    std::memcpy(image.palette.data(), bytes.data() + hsiPaletteOffset, image.palette.size());
    image.pixels.assign(bytes.begin() + hsiPixelsOffset, bytes.begin() + hsiImageSize);
    return image;
}

}  // namespace art
