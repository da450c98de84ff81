// The SoundBlaster's DSP: its ports (offsets from the base P, 2X0h), commands and status bits.
// Freestanding: the show's driver, the emulated card and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::dsp {

// Port offsets from the base.
inline constexpr uint16_t resetPort = 0x06;
inline constexpr uint16_t readDataPort = 0x0A;
inline constexpr uint16_t writePort = 0x0C;       // commands and data; reading: write status
inline constexpr uint16_t readStatusPort = 0x0E;  // reading also acknowledges the 8-bit IRQ
inline constexpr uint16_t lastPortOffset = 0x0F;

// Bit 7 of the write status (busy) and of the read status (a byte is ready).
inline constexpr uint8_t statusBit = 0x80;
inline constexpr uint8_t resetAnswer = 0xAA;

enum Command : uint8_t {
    directOutput8 = 0x10,
    singleCycleOutput8 = 0x14,  // then the length less one, low byte first
    setTimeConstant = 0x40,     // then 256 - 1,000,000 / rate
    haltDma = 0xD0,
    speakerOn = 0xD1,
    speakerOff = 0xD3,
    continueDma = 0xD4,
    version = 0xE1,  // answers major, minor
    forceInterrupt = 0xF2,
};

// The time constant of a sample rate, and the rate it stands for.
constexpr uint8_t timeConstant(uint32_t rateHz) {
    return static_cast<uint8_t>(256 - 1'000'000 / rateHz);
}
constexpr uint32_t rateOfTimeConstant(uint8_t constant) {
    return 1'000'000 / (256u - constant);
}

}  // namespace hardware::dsp
