// The keyboard controller (8042) and the keyboard's scan codes of set 1. Freestanding: the
// show, the emulated PC and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::keyboard {

inline constexpr uint16_t dataPort = 0x60;    // the last byte from the keyboard
inline constexpr uint16_t statusPort = 0x64;  // reading; writing it sends a controller command
inline constexpr unsigned irqLine = 1;

// The status register.
struct Status {
    bool outputFull = false;  // bit 0: a byte waits at 60h
    bool systemFlag = false;  // bit 2: the self-test passed
    bool unlocked = false;    // bit 4: the keyboard is not inhibited

    static constexpr Status decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x04) != 0, (value & 0x10) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((outputFull ? 0x01 : 0) | (systemFlag ? 0x04 : 0) |
                                    (unlocked ? 0x10 : 0));
    }
};

// Set 1: a release is the make code with bit 7 set; extended keys come after an E0h prefix.
inline constexpr uint8_t releaseBit = 0x80;
inline constexpr uint8_t extendedPrefix = 0xE0;
inline constexpr uint8_t escapeMakeCode = 0x01;
inline constexpr uint8_t enterMakeCode = 0x1C;
inline constexpr uint8_t spaceMakeCode = 0x39;

}  // namespace hardware::keyboard
