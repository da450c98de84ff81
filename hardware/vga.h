// The VGA registers the show reaches: the DAC and input status register 1; mode 13h's memory.
// Freestanding: the show, the emulated PC and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::vga {

inline constexpr uint16_t dacPixelMaskPort = 0x3C6;
inline constexpr uint16_t dacReadIndexPort =
    0x3C7;  // reading: the DAC state (3 reading, 0 writing)
inline constexpr uint16_t dacWriteIndexPort = 0x3C8;
inline constexpr uint16_t dacDataPort = 0x3C9;      // red, green, blue, 6 bits each, in turn
inline constexpr uint16_t inputStatusPort = 0x3DA;  // input status register 1 (colour)

inline constexpr uint32_t dacEntries = 256;
inline constexpr uint32_t dacBytes = dacEntries * 3;  // red, green, blue of every entry
inline constexpr uint8_t dacComponentMask = 0x3F;
inline constexpr uint8_t dacStateReading = 0x03;

// Input status register 1.
struct InputStatus {
    bool displayDisabled = false;  // bit 0: in a horizontal or vertical blank
    bool verticalRetrace = false;  // bit 3

    static constexpr InputStatus decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x08) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((displayDisabled ? 0x01 : 0) | (verticalRetrace ? 0x08 : 0));
    }
};
inline constexpr uint8_t verticalRetraceBit = InputStatus{false, true}.encode();

// Mode 13h: 320 x 200 palette indices from A0000h.
inline constexpr uint32_t mode13hAddress = 0xA0000;
inline constexpr uint32_t mode13hWidth = 320;
inline constexpr uint32_t mode13hHeight = 200;
inline constexpr uint32_t mode13hBytes = mode13hWidth * mode13hHeight;  // 64,000

}  // namespace hardware::vga
