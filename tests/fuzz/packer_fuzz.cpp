// The packer's stream both ways: any input depacks with an error or an image of the size its
// header asks (within a 1 MB limit), never out of bounds; and any small input, packed with the
// parameters and filters its first bytes choose, depacks to itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/packer/depacker.h"
#include "tools/packer/packer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> stream(data, data + size);
    const packer::DepackResult result = packer::depack(stream.data(), stream.size(), 1 << 20);
    if (result.ok() && (result.consumed > size || result.image.size() > (1u << 20))) {
        std::abort();
    }

    if (size < 4 || size > 1024) {
        return 0;
    }
    packer::ModelParameters p;
    p.literalContextBits = data[0] % (packer::maximumLiteralContextBits + 1);
    const std::vector<uint8_t> image(data + 4, data + size);
    const uint32_t length = static_cast<uint32_t>(image.size());
    packer::PackOptions options;
    options.parameters = p;
    options.searchDepth = 32;
    if (data[2] & 1) {
        options.filters.push_back({packer::filterX86Branches, 0, length, 0, {}});
    }
    if ((data[2] & 0x40) && length >= 2) {
        options.filters.push_back({packer::filterRelocations, 0, 0, 0, {{data[1], 0}}});
        options.filters.back().relocations[0].offset %= static_cast<uint16_t>(length - 1);
    }
    if (data[2] & 2) {
        const uint32_t start = std::min<uint32_t>(data[3], length);
        options.filters.push_back({packer::filterDelta16,
                                   start,
                                   length - start,
                                   static_cast<uint8_t>(2 + (data[2] & 0x0C)),
                                   {}});
    }
    const packer::PackResult packed = packer::pack(image, options);  // checks the round trip itself
    const packer::DepackResult back =
        packer::depack(packed.stream.data(), packed.stream.size(), length + 64);
    if (!back.ok() || back.image != image) {
        std::abort();
    }
    return 0;
}
