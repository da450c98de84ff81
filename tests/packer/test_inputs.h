// Inputs the packer's tests share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace packer_test {

// Short random phrases repeated at distances up to maximumDistance, between literals that are
// often of a small alphabet: matches, reps and literals after matches all occur.
inline std::vector<uint8_t> phrases(size_t size, uint32_t seed, size_t maximumDistance = 5000,
                                    size_t maximumLength = 40) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        if (bytes.size() > 16 && random() % 3 != 0) {
            const size_t distance = 1 + random() % std::min(bytes.size(), maximumDistance);
            const size_t length = 1 + random() % maximumLength;
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(bytes[bytes.size() - distance]);
            }
        } else {
            bytes.push_back(static_cast<uint8_t>(random() % (random() % 2 == 0 ? 256 : 8)));
        }
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace packer_test
