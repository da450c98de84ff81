// What the DOS build's 32-bit program knows of its interface: the StartupRecord at the start of
// its image, the selectors it runs with, and the interface's real-mode exit entries.
#pragma once

#include <cstdint>

namespace dos {

// Written by the interface's real-mode entry into the image's first 12 bytes (crt0.asm).
struct StartupRecord {
    uint16_t interfaceSegment;  // the interface's real-mode code segment
    uint16_t imageSegment;      // the program image's real-mode segment
    uint32_t interfaceLinear;   // segment x 16
    uint32_t imageLinear;
};
static_assert(sizeof(StartupRecord) == 12);

extern "C" volatile StartupRecord startupRecord;

// Selectors (the interface's descriptor table).
inline constexpr uint16_t codeSelector = 0x08;       // the image, 32-bit code
inline constexpr uint16_t dataSpaceSelector = 0x10;  // the flat data space
inline constexpr uint16_t imageDataSelector = 0x18;  // the image as data: DS, ES, SS, FS here
inline constexpr uint16_t zeroBasedSelector = 0x20;  // linear 0, 4 GB: GS

// Offsets of the real-mode exits in the interface's code segment, for E0h function 2.
inline constexpr uint16_t farewellEntry = 0x0000;
inline constexpr uint16_t plainExitEntry = 0x0003;

// A linear address as a pointer of the program: every data selector it uses is based at the
// image with a 4 GB limit, so linear L is offset L - image base (modulo 4 GB).
inline uint8_t* linearPointer(uint32_t linear) {
    return reinterpret_cast<uint8_t*>(linear - startupRecord.imageLinear);
}

}  // namespace dos
