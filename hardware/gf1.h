// The Gravis UltraSound's GF1: its ports (offsets from the base G, 2X0h), its registers and
// their bits. Freestanding: the show's driver, the emulated card and the tests share it.
#pragma once

#include <cstdint>

namespace hardware::gf1 {

// Port offsets from the base.
inline constexpr uint16_t mixControlPort = 0x000;       // 2X0h
inline constexpr uint16_t interruptStatusPort = 0x006;  // 2X6h
inline constexpr uint16_t voiceSelectPort = 0x102;      // 3X2h
inline constexpr uint16_t registerSelectPort = 0x103;   // 3X3h
inline constexpr uint16_t dataLowPort = 0x104;          // 3X4h, 16 bits with 3X5h
inline constexpr uint16_t dataHighPort = 0x105;         // 3X5h
inline constexpr uint16_t dramDataPort = 0x107;         // 3X7h
// The card decodes 2X0h..2XFh and 3X0h..3X7h.
inline constexpr uint16_t lastLowPortOffset = 0x00F;
inline constexpr uint16_t firstHighPortOffset = 0x100;
inline constexpr uint16_t lastPortOffset = 0x107;
// Not the card's: reads of port 300h are the pause the chip needs after some writes.
inline constexpr uint16_t delayPort = 0x300;

// Registers, selected at 3X3h. A voice's registers (00h..0Eh) read back at 80h + number.
enum Register : uint8_t {
    voiceControl = 0x00,
    frequencyControl = 0x01,
    loopStartHigh = 0x02,  // positions: address x 512, high word then low word
    loopStartLow = 0x03,
    endHigh = 0x04,
    endLow = 0x05,
    rampRate = 0x06,
    rampStart = 0x07,  // upper 8 bits of a volume
    rampEnd = 0x08,
    currentVolume = 0x09,  // 16 bits, the logarithmic volume in bits 15..4
    positionHigh = 0x0A,
    positionLow = 0x0B,
    pan = 0x0C,  // 0 left .. 15 right, 7 the middle
    volumeControl = 0x0D,
    activeVoices = 0x0E,
    dmaControl = 0x41,
    dramAddressLow = 0x43,   // bits 15..0 of the 20-bit DRAM address
    dramAddressHigh = 0x44,  // bits 19..16
    timerControl = 0x45,
    samplingControl = 0x49,
    reset = 0x4C,
    interruptSource = 0x8F,
};
inline constexpr uint8_t readBack = 0x80;
inline constexpr uint8_t lastVoiceRegister = activeVoices;
inline constexpr uint8_t centrePan = 7;

inline constexpr unsigned voiceCount = 32;
inline constexpr unsigned minimumActiveVoices = 14;  // 44,100 output frames per second
inline constexpr uint32_t dramBankBytes = 256 * 1024;
inline constexpr uint32_t dramAddressMask = 0xFFFFF;

// The voice control and volume control registers: the same bits, bit 2 apart.
struct Control {
    bool stopped = false;        // bit 0: the voice (or its ramp) has stopped
    bool stop = false;           // bit 1: stop it
    bool bit2 = false;           // voice control: 16-bit data; volume control: roll over
    bool loop = false;           // bit 3
    bool bidirectional = false;  // bit 4
    bool irqEnable = false;      // bit 5
    bool backward = false;       // bit 6: playing (or ramping) downwards
    bool irqPending = false;     // bit 7

    static constexpr Control decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x02) != 0, (value & 0x04) != 0, (value & 0x08) != 0,
                (value & 0x10) != 0, (value & 0x20) != 0, (value & 0x40) != 0, (value & 0x80) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((stopped ? 0x01 : 0) | (stop ? 0x02 : 0) | (bit2 ? 0x04 : 0) |
                                    (loop ? 0x08 : 0) | (bidirectional ? 0x10 : 0) |
                                    (irqEnable ? 0x20 : 0) | (backward ? 0x40 : 0) |
                                    (irqPending ? 0x80 : 0));
    }
};
// The values the driver writes.
inline constexpr uint8_t stopVoice = Control{.stopped = true, .stop = true}.encode();  // 03h
inline constexpr uint8_t playOnce = Control{}.encode();                                // 00h
inline constexpr uint8_t playLooped = Control{.loop = true}.encode();                  // 08h
inline constexpr uint8_t rampUp = Control{}.encode();                                  // 00h
inline constexpr uint8_t rampDown = Control{.backward = true}.encode();                // 40h
inline constexpr uint8_t stopRamp = Control{.stopped = true, .stop = true}.encode();   // 03h

// The ramp rate: an increment of 1..63 volume steps every 1, 8, 64 or 512 frames.
struct RampRate {
    uint8_t increment = 0;  // bits 5..0
    uint8_t divider = 0;    // bits 7..6: 0..3 for 1, 8, 64, 512

    static constexpr RampRate decode(uint8_t value) {
        return {static_cast<uint8_t>(value & 0x3F), static_cast<uint8_t>(value >> 6)};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((divider & 3) << 6 | (increment & 0x3F));
    }
};
inline constexpr uint32_t rampDividers[4] = {1, 8, 64, 512};
inline constexpr uint8_t fastestRamp = RampRate{63, 0}.encode();  // 3Fh

// Active voices: bits 4..0 hold the count less one, bits 7..6 read as set.
constexpr uint8_t activeVoicesValue(unsigned voices) {
    return static_cast<uint8_t>(0xC0 | ((voices - 1) & 0x1F));
}
constexpr unsigned activeVoicesCount(uint8_t value) {
    return (value & 0x1Fu) + 1;
}

// The reset register.
struct Reset {
    bool run = false;        // bit 0: 0 holds the chip in reset
    bool dacEnable = false;  // bit 1
    bool irqEnable = false;  // bit 2: the chip's interrupts reach the card's line

    static constexpr Reset decode(uint8_t value) {
        return {(value & 0x01) != 0, (value & 0x02) != 0, (value & 0x04) != 0};
    }
    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((run ? 0x01 : 0) | (dacEnable ? 0x02 : 0) |
                                    (irqEnable ? 0x04 : 0));
    }
};
inline constexpr uint8_t resetMask = 0x07;
inline constexpr uint8_t holdInReset = Reset{}.encode();                  // 00h
inline constexpr uint8_t runWithoutOutput = Reset{.run = true}.encode();  // 01h
inline constexpr uint8_t runWithOutput =
    Reset{.run = true, .dacEnable = true, .irqEnable = true}.encode();  // 07h

// The mix control register at 2X0h.
struct MixControl {
    bool lineInputOff = false;  // bit 0
    bool outputOff = false;     // bit 1
    bool micInputOn = false;    // bit 2
    bool latchesOn = false;     // bit 3: the IRQ and DMA latches

    constexpr uint8_t encode() const {
        return static_cast<uint8_t>((lineInputOff ? 0x01 : 0) | (outputOff ? 0x02 : 0) |
                                    (micInputOn ? 0x04 : 0) | (latchesOn ? 0x08 : 0));
    }
};

}  // namespace hardware::gf1
