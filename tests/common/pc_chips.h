// What tests and benches do to the PC's chips through the seam, by the chips' names: end an
// interrupt, program the timer, load the DAC, wait for the retrace, read the keyboard.
#pragma once

#include <cstdint>

#include "hardware/keyboard.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "hardware/vga.h"
#include "platform/ports.h"

namespace pc_chips {

// A non-specific end of interrupt to the master controller.
inline void endOfInterrupt() {
    platform::outPort8(hardware::pic::masterCommandPort, hardware::pic::nonSpecificEndOfInterrupt);
}

// Channel 0 as a square wave with the given divisor (0 counts 65,536), low byte first.
inline void setTimerDivisor(uint16_t divisor) {
    namespace pit = hardware::pit;
    platform::outPort8(
        pit::controlPort,
        pit::ControlWord{.access = pit::Access::lowThenHigh, .mode = pit::squareWaveMode}.encode());
    platform::outPort8(pit::channel0Port, static_cast<uint8_t>(divisor));
    platform::outPort8(pit::channel0Port, static_cast<uint8_t>(divisor >> 8));
}

// Sets the master controller's mask (bit n masks line n).
inline void setMasterMask(uint8_t mask) {
    platform::outPort8(hardware::pic::masterDataPort, mask);
}

// The DAC's write index, then components of 6 bits in turn.
inline void setDacIndex(uint8_t index) {
    platform::outPort8(hardware::vga::dacWriteIndexPort, index);
}
inline void writeDac(uint8_t component) {
    platform::outPort8(hardware::vga::dacDataPort, component);
}

inline bool inRetrace() {
    return hardware::vga::InputStatus::decode(platform::inPort8(hardware::vga::inputStatusPort))
        .verticalRetrace;
}
// As the show waits: while a retrace is under way, then until the next one begins.
inline void waitRetrace() {
    while (inRetrace()) {
    }
    while (!inRetrace()) {
    }
}

inline uint8_t keyboardData() {
    return platform::inPort8(hardware::keyboard::dataPort);
}

}  // namespace pc_chips
