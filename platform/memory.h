// The zero-based view of the first megabyte: conventional memory, the PSP and environment,
// the DMA page and mode 13h video memory at A0000h.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t conventionalMemorySize = 0x100000;
inline constexpr uint32_t videoMemoryAddress = 0xA0000;
inline constexpr uint32_t videoMemorySize = 64000;

// Linear address 0 of the zero-based flat view (selector 20h on DOS); 1 MB long.
uint8_t* conventionalMemory();

inline uint8_t* videoMemory() {
    return conventionalMemory() + videoMemoryAddress;
}

}  // namespace platform
