// The reference depacker: decodes a packed stream (packed_format.h) and undoes its filters,
// checking every length, distance and table entry; the tests and the fuzz target hold the
// encoder and the 386 depacker to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace packer {

struct DepackResult {
    std::vector<uint8_t> image;  // imageSize bytes, filters undone
    size_t consumed = 0;         // stream bytes read: header, coder bytes, filter table
    std::string error;           // empty on success
    bool ok() const { return error.empty(); }
};

// segment: the real-mode segment of the image, added by relocation records. A stream that asks
// for more than maxImageSize bytes is refused before anything is decoded.
DepackResult depack(const uint8_t* data, size_t size, size_t maxImageSize, uint16_t segment = 0);

}  // namespace packer
