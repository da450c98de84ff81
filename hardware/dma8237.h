// The first 8237 DMA controller (the 8-bit channels 0..3) with its page registers.
// Freestanding: the show's driver, the emulated controller and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::dma8237 {

// Channel n's address at 2n, its count at 2n + 1 (low byte, then high byte).
constexpr uint16_t addressPort(unsigned channel) {
    return static_cast<uint16_t>((channel & 3) * 2);
}
constexpr uint16_t countPort(unsigned channel) {
    return static_cast<uint16_t>((channel & 3) * 2 + 1);
}
inline constexpr uint16_t statusPort = 0x08;  // reading: terminal counts, cleared by the read
inline constexpr uint16_t singleMaskPort = 0x0A;
inline constexpr uint16_t modePort = 0x0B;
inline constexpr uint16_t clearFlipFlopPort = 0x0C;
inline constexpr uint16_t masterClearPort = 0x0D;
inline constexpr uint16_t clearMasksPort = 0x0E;
inline constexpr uint16_t writeMasksPort = 0x0F;
inline constexpr uint16_t lastPort = 0x0F;
// Bits 23..16 of each channel's address.
inline constexpr uint16_t pagePorts[4] = {0x87, 0x83, 0x81, 0x82};

// The status register: bit n, channel n reached its terminal count.
constexpr uint8_t terminalCountBit(unsigned channel) {
    return static_cast<uint8_t>(1u << (channel & 3));
}

// A write to the single mask register.
struct SingleMask {
    uint8_t channel = 0;  // bits 1..0
    bool masked = false;  // bit 2

    static constexpr SingleMask decode(uint8_t value) {
        return {static_cast<uint8_t>(value & 3), (value & 0x04) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((channel & 3) | (masked ? 0x04 : 0));
    }
};

enum class Transfer : uint8_t { verify = 0, write = 1, read = 2 };  // read: memory to device
enum class Mode : uint8_t { demand = 0, single = 1, block = 2, cascade = 3 };

// A write to the mode register.
struct ModeWord {
    uint8_t channel = 0;     // bits 1..0
    Transfer transfer = {};  // bits 3..2
    bool autoInit = false;   // bit 4
    bool decrement = false;  // bit 5
    Mode mode = {};          // bits 7..6

    static constexpr ModeWord decode(uint8_t value) {
        return {static_cast<uint8_t>(value & 3), static_cast<Transfer>((value >> 2) & 3),
                (value & 0x10) != 0, (value & 0x20) != 0, static_cast<Mode>(value >> 6)};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((channel & 3) | static_cast<uint8_t>(transfer) << 2 |
                                    (autoInit ? 0x10 : 0) | (decrement ? 0x20 : 0) |
                                    static_cast<uint8_t>(mode) << 6);
    }
};

}  // namespace hardware::dma8237
