// The 8253 programmable interval timer: channel 0 drives IRQ 0. Freestanding: the show's
// drivers, the emulated PC and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::pit {

inline constexpr uint32_t inputClockHz = 1'193'182;
inline constexpr uint16_t channel0Port = 0x40;
inline constexpr uint16_t controlPort = 0x43;
inline constexpr uint32_t powerOnDivisor = 65536;  // a divisor of 0 counts 65,536

// How a channel's count is written and read.
enum class Access : uint8_t { latch = 0, lowByte = 1, highByte = 2, lowThenHigh = 3 };

// The control word written to port 43h.
struct ControlWord {
    uint8_t channel = 0;  // bits 7..6
    Access access = {};   // bits 5..4
    uint8_t mode = 0;     // bits 3..1: 2 rate generator, 3 square wave
    bool bcd = false;     // bit 0

    static constexpr ControlWord decode(uint8_t value) {
        return {static_cast<uint8_t>(value >> 6), static_cast<Access>((value >> 4) & 3),
                static_cast<uint8_t>((value >> 1) & 7), (value & 1) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>(channel << 6 | static_cast<uint8_t>(access) << 4 |
                                    (mode & 7) << 1 | (bcd ? 1 : 0));
    }
};

inline constexpr uint8_t rateGeneratorMode = 2;
inline constexpr uint8_t squareWaveMode = 3;

}  // namespace hardware::pit
