// The title picture: an HSI Raw image, shown in mode 13h until a key is pressed.
#pragma once

#include <cstdint>

#include "intro/screen.h"

inline constexpr uint32_t titlePaletteOffset = 32;
inline constexpr uint32_t titlePixelsOffset = 800;
inline constexpr uint32_t titleImageSize = titlePixelsOffset + screenBytes;

// Mode 13h, the pixels to video memory, the 256 palette entries, then polls the keyboard data
// port until it holds a make code. Release codes (bit 7 set) do not end the wait.
void showTitlePicture();
