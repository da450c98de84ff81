// The 8259 programmable interrupt controller pair: master at 20h/21h, slave at A0h/A1h on the
// master's line 2. Freestanding: the show's drivers, the emulated PC and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::pic {

inline constexpr uint16_t masterCommandPort = 0x20;  // ICW1, OCW2, OCW3; reads IRR or ISR
inline constexpr uint16_t masterDataPort = 0x21;     // the mask (OCW1); ICW2..ICW4 after ICW1
inline constexpr uint16_t slaveCommandPort = 0xA0;
inline constexpr uint16_t slaveDataPort = 0xA1;

inline constexpr unsigned linesPerChip = 8;
inline constexpr unsigned cascadeLine = 2;  // the master line the slave's output drives

// The mask bit of line 0..15 on its own chip (lines 8..15 are the slave's 0..7).
constexpr uint8_t maskBit(unsigned line) {
    return static_cast<uint8_t>(1u << (line % linesPerChip));
}
constexpr bool onSlave(unsigned line) {
    return line >= linesPerChip;
}

// A write to the command port: bit 4 set is ICW1, else bit 3 set is OCW3, else OCW2.
enum class CommandKind { icw1, ocw2, ocw3 };
constexpr CommandKind commandKind(uint8_t value) {
    return (value & 0x10) != 0 ? CommandKind::icw1
                               : ((value & 0x08) != 0 ? CommandKind::ocw3 : CommandKind::ocw2);
}

// ICW1: starts initialisation; ICW2 (vector base, bits 7..3) follows on the data port, ICW3 unless
// single, ICW4 if asked for.
struct Icw1 {
    bool needsIcw4 = false;  // bit 0
    bool single = false;     // bit 1: no cascade, no ICW3

    static constexpr Icw1 decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x02) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>(0x10 | (needsIcw4 ? 0x01 : 0) | (single ? 0x02 : 0));
    }
};
inline constexpr uint8_t icw2VectorMask = 0xF8;
// ICW3: on the master the lines with a slave (bit n), on the slave its master line.
inline constexpr uint8_t masterIcw3 = 1u << cascadeLine;  // 04h
inline constexpr uint8_t slaveIcw3 = cascadeLine;         // 02h
inline constexpr uint8_t icw4Mode8086 = 0x01;             // ICW4 bit 0: 8086 mode

// OCW2: end of interrupt, non-specific (the highest in service) or for one line.
struct Ocw2 {
    uint8_t line = 0;             // bits 2..0, for a specific end of interrupt
    bool endOfInterrupt = false;  // bit 5
    bool specific = false;        // bit 6

    static constexpr Ocw2 decode(uint8_t value) {
        return {static_cast<uint8_t>(value & 0x07), (value & 0x20) != 0, (value & 0x40) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((line & 0x07) | (endOfInterrupt ? 0x20 : 0) |
                                    (specific ? 0x40 : 0));
    }
};
inline constexpr uint8_t nonSpecificEndOfInterrupt = Ocw2{0, true, false}.encode();  // 20h

// OCW3: which register a read of the command port gives.
struct Ocw3 {
    bool readInService = false;  // bit 0: ISR instead of IRR
    bool readRegister = false;   // bit 1: bit 0 chooses

    static constexpr Ocw3 decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x02) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>(0x08 | (readInService ? 0x01 : 0) | (readRegister ? 0x02 : 0));
    }
};
inline constexpr uint8_t readRequestRegister = Ocw3{.readRegister = true}.encode();  // 0Ah
inline constexpr uint8_t readInServiceRegister =
    Ocw3{.readInService = true, .readRegister = true}.encode();  // 0Bh

}  // namespace hardware::pic
