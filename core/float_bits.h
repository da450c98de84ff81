// The bit pattern of a float (IEEE single: sign in bit 31, then exponent and fraction), for
// tests that are plainest on the bits. Through memcpy, since not every target's C++ library
// has std::bit_cast; the compilers make it one move.
#pragma once

#include <cstdint>
#include <cstring>

inline uint32_t floatBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
