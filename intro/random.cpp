// The start-up's random generator and integer square root.
#include "intro/random.h"

#include <bit>

uint16_t randomSeed = 1;

uint16_t nextRandom() {
    uint32_t a = (randomSeed + 1u) & 0xFFFFu;
    if (a == 0) {
        a = 534;
    }
    const uint32_t p = a * 75u;
    int32_t r = static_cast<int32_t>(p & 0xFFFFu) - static_cast<int32_t>(p >> 16);
    if (r < 0) {
        r += 65537;  // modulo 65537
    }
    randomSeed = static_cast<uint16_t>(r - 1);
    return randomSeed;
}

uint16_t intSqrt(uint32_t x) {
    if (x == 0) {
        return 0;
    }
    const int highestBit = std::bit_width(x) - 1;
    uint32_t g = 1u << (highestBit / 2);
    for (int i = 0; i < 4; ++i) {
        g = (x / g + g) >> 1;  // the sum fits 17 bits for x < 2^17
    }
    return static_cast<uint16_t>(g);
}
