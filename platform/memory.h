// The first megabyte by linear address: conventional memory, the PSP and environment, the DMA
// page and mode 13h video memory at A0000h. The show never holds a pointer into it: each target
// reaches it its own way (the emulated PC's array, a zero-based selector on DOS, the browser's
// memory object), and the show copies to and from it.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t conventionalMemorySize = 0x100000;
inline constexpr uint32_t videoMemoryAddress = 0xA0000;
inline constexpr uint32_t videoMemorySize = 64000;

// Copies between the program's memory and low memory at linear..linear + bytes - 1 (inside the
// first megabyte). Neither is a wait nor delivers interrupts: a DMA transfer or a retrace sees
// the bytes as they stand at the show's next port access.
void copyToLowMemory(uint32_t linear, const void* from, uint32_t bytes);
void copyFromLowMemory(void* to, uint32_t linear, uint32_t bytes);
void fillLowMemory(uint32_t linear, uint8_t value, uint32_t bytes);

}  // namespace platform
