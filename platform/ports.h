// Port I/O and the interrupt flag: the show's only way to the PC's devices.
#pragma once

#include <cstdint>

namespace platform {

// 8- and 16-bit port reads and writes (IN/OUT). An unmapped port reads FFh and ignores writes.
uint8_t inPort8(uint16_t port);
uint16_t inPort16(uint16_t port);
void outPort8(uint16_t port, uint8_t value);
void outPort16(uint16_t port, uint16_t value);
// REP OUTSB: count bytes to one port, in order, as count 8-bit writes (the palette's upload).
void outPort8Block(uint16_t port, const uint8_t* values, uint32_t count);

// CLI / STI. Hardware interrupts are delivered only while the flag is set, between platform
// calls, and run with it cleared.
void disableInterrupts();
void enableInterrupts();
bool interruptsEnabled();

}  // namespace platform
