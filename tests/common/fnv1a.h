// FNV-1a, 64 bits: the hash of the stored references (pictures, a whole run's frames and
// sound). Trivial on every target, so a record made here can be checked anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_common {

inline constexpr uint64_t fnv1aStart = 0xcbf29ce484222325u;

// Continues a hash over more bytes (start with fnv1aStart).
inline uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3u;
    }
    return hash;
}

// Sixteen lower-case hexadecimal digits.
inline std::string hex64(uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) {
        text[static_cast<size_t>(i)] = digits[value & 15];
    }
    return text;
}

}  // namespace test_common
