// unpackBlock on any block: it fills exactly 64,000 bytes and reads within the block's length
// (the block is copied into a buffer of its exact size, so ASan sees any read past it).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "intro/packed_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block(data, data + size);
    std::vector<uint8_t> picture(packedPictureBytes);
    const uint32_t read =
        unpackBlock(block.data(), static_cast<uint32_t>(block.size()), picture.data());
    if (read > block.size()) {
        std::abort();
    }
    applyDissolvePostPass(picture.data());
    return 0;
}
