// The module's delta-coded samples: v(i) = v(i - 1) + byte(i) mod 256, v(-1) = 80h; the decoded
// bytes are signed 8-bit PCM.
#pragma once

#include <cstdint>

// Calls store(i, v(i)) for i = 0..length - 1.
template <typename Store>
inline void decodeDeltaSamples(const uint8_t* data, uint32_t length, Store store) {
    uint8_t value = 0x80;
    for (uint32_t i = 0; i < length; ++i) {
        value = static_cast<uint8_t>(value + data[i]);
        store(i, value);
    }
}
