// The video BIOS (int 10h, AH = 00h): the only modes the show sets.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint8_t videoModeGraphics320x200 = 0x13;
inline constexpr uint8_t videoModeText80x25 = 0x03;

void biosSetVideoMode(uint8_t mode);

}  // namespace platform
