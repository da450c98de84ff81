// The DOS functions the show calls (int 21h), served by the emulated PC's console and process.
#pragma once

#include <cstdint>

namespace platform {

// Function 09h: writes a "$"-terminated text at the cursor (CR, LF and backspace move it).
void dosPrintString(const char* text);

// Function 02h: writes one character over the one under the cursor, which advances.
void dosPrintCharacter(char character);

// Function 62h: the segment of the program segment prefix; its word at offset 2Ch is the
// segment of the environment block, both read through platform/memory.h's copies.
uint16_t dosProgramSegmentPrefix();

}  // namespace platform
