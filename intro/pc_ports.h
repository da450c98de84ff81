// The standard PC registers the intro driver itself programs: the master interrupt controller
// and the keyboard controller's data port.
#pragma once

#include <cstdint>

namespace pcPort {

inline constexpr uint16_t masterPicCommand = 0x20;
inline constexpr uint16_t masterPicMask = 0x21;
inline constexpr uint8_t endOfInterrupt = 0x20;

// The last scan code; bit 7 set for a release, 01h is the make code of Esc.
inline constexpr uint16_t keyboardData = 0x60;
inline constexpr uint8_t releaseBit = 0x80;
inline constexpr uint8_t escapeMakeCode = 0x01;

}  // namespace pcPort
