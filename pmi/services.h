// The protected-mode interface's services to the 32-bit program (int E0h..E7h on DOS).
#pragma once

#include <cstdint>

namespace pmi {

// A hardware or software interrupt handler. It runs with interrupts disabled and returns with
// the equivalent of IRET; it writes the end-of-interrupt command itself.
using InterruptHandler = void (*)();

// First vectors of the remapped hardware interrupt lines.
inline constexpr uint8_t masterIrqVector = 0xF0;  // IRQ 0..7  -> F0h..F7h
inline constexpr uint8_t slaveIrqVector = 0xF8;   // IRQ 8..15 -> F8h..FFh

// E1h / E2h: set and read an interrupt vector.
void setVector(uint8_t vector, InterruptHandler handler);
InterruptHandler getVector(uint8_t vector);

// E3h: information.
struct Information {
    uint16_t version;              // 2274h
    uint32_t dataSpaceLinearBase;  // linear address of the flat data space
    uint32_t dataSpaceLimit;       // size in bytes - 1
    uint32_t freeDescriptors;      // 16 minus those handed out
    uint32_t pageTablesLinear;     // linear address of the page tables
    uint32_t flags;                // bits 0..1 host, 2 always 1, 3 DMA page, 4 descriptor free,
                                   // 5..6 processor, 7 FPU
};
Information information();

// The flat data space itself (the program's DS): dataSpaceLimit + 1 bytes.
uint8_t* dataSpace();

// E5h: the 4 KB DMA page below 1 MB; both addresses 0 when there is none. The linear address
// reaches it through platform/memory.h's copies; the physical one is what the DMA controller is
// programmed with.
struct DmaPage {
    uint32_t linearAddress;
    uint32_t physicalAddress;
};
DmaPage dmaPage();

// E0h function 2: leave protected mode for good, to one of the interface's real-mode exits.
enum class ExitEntry : uint8_t {
    farewell,   // prints "and remember: we can do better.." and exits with code 0
    plainExit,  // exits without a line; a failure (too little memory, bad scene data): code 1
};
[[noreturn]] void leaveProtectedMode(ExitEntry entry);

}  // namespace pmi
