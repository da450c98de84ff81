// The VGA's DAC, status register and retrace.
#include "pc/vga.h"

#include <algorithm>

#include "hardware/vga.h"

namespace platform {

namespace {

using namespace hardware::vga;

}  // namespace

Vga::Vga(DeviceHost& machine) : machine_(machine) {
    loadDefaultPalette();
    // This starts the chain: each beginRetrace schedules the one after it.
    machine_.schedule(retraceStart(1), [this] { beginRetrace(); });
}

uint64_t Vga::retraceStart(uint64_t k) {
    // Each start is computed from its number, so rounding never adds up: retrace 1 starts at
    // 14,268,184 ns. The product needs 128 bits, as k times 10^12 outgrows 64 bits after some 18.4
    // million retraces, about 73 hours.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(k) * 1'000'000'000'000u /
                                 retracesPerThousandSeconds);
}

uint64_t Vga::retraceLength() {
    // Two lines out of 449 at this rate last 63,555 ns.
    return retraceLines * 1'000'000'000'000u / (retracesPerThousandSeconds * linesPerFrame);
}

void Vga::beginRetrace() {
    inRetrace_ = true;
    ++retraceCount_;
    // The times below come from the retrace's number rather than the current time, so an event
    // served late doesn't shift those that follow.
    const uint64_t start = retraceStart(retraceCount_);
    machine_.schedule(start + retraceLength(), [this] { inRetrace_ = false; });
    machine_.schedule(retraceStart(retraceCount_ + 1), [this] { beginRetrace(); });
    machine_.presentRetrace(dac_.data(), retraceCount_);
}

void Vga::loadDefaultPalette() {
    // 16 colours of the text modes, 16 greys, then 9 hue wheels of 24 (three intensities, each
    // at three saturations), then black.
    static const uint8_t cga[16][3] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
    };
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    static const uint8_t levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    // The hue wheel from blue through red, yellow, green and cyan back to blue, as steps 0..4.
    static const uint8_t wheel[24][3] = {
        {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
        {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
        {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
    };
    // The tables fill 16 + 16 + 9 * 24 = 248 entries; the last 8 keep this black.
    dac_.fill(0);
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            dac_[i * 3 + c] = cga[i][c];
        }
        for (int c = 0; c < 3; ++c) {
            dac_[(16 + i) * 3 + c] = greys[i];
        }
    }
    for (int block = 0; block < 9; ++block) {
        for (int hue = 0; hue < 24; ++hue) {
            const int entry = 32 + block * 24 + hue;
            for (int c = 0; c < 3; ++c) {
                // The wheel's step picks one of the block's five levels: block 1, hue 4 is entry
                // 60, whose steps 4, 0, 0 give 63, 31, 31.
                dac_[entry * 3 + c] = levels[block][wheel[hue][c]];
            }
        }
    }
    // Both positions return to the red of entry 0, so an entry left half written is given up.
    writeIndex_ = 0;
    readIndex_ = 0;
    writeComponent_ = 0;
    readComponent_ = 0;
}

uint8_t Vga::read8(uint16_t port) {
    switch (port) {
        case dacPixelMaskPort:
            return pixelMask_;
        case dacReadIndexPort:
            return lastWasRead_ ? dacStateReading : 0x00;
        case dacWriteIndexPort:
            return writeIndex_;
        case dacDataPort: {
            const uint8_t value = dac_[readIndex_ * 3 + readComponent_];
            if (++readComponent_ == 3) {
                readComponent_ = 0;
                // The 8-bit index wraps from 255 to 0 by itself.
                ++readIndex_;
            }
            return value;
        }
        case inputStatusPort:
            return InputStatus{inRetrace_, inRetrace_}.encode();
        default:
            return 0xFF;
    }
}

void Vga::write8(uint16_t port, uint8_t value) {
    switch (port) {
        case dacPixelMaskPort:
            pixelMask_ = value;
            return;
        case dacReadIndexPort:
            readIndex_ = value;
            // Reading and writing have separate positions, so selecting an entry to read doesn't
            // disturb one half written.
            readComponent_ = 0;
            lastWasRead_ = true;
            return;
        case dacWriteIndexPort:
            writeIndex_ = value;
            // Components already sent for an unfinished entry are dropped; they were only in
            // pending_, so the DAC keeps its old colour.
            writeComponent_ = 0;
            lastWasRead_ = false;
            return;
        case dacDataPort:
            writeDac(value);
            return;
        default:
            return;
    }
}

void Vga::write8Block(uint16_t port, const uint8_t* values, uint32_t count) {
    if (port != dacDataPort) {
        Device::write8Block(port, values, count);
        return;
    }
    // An entry begun before, then whole entries up to the wrap after 255 at a time, then the
    // components of an entry left begun.
    uint32_t i = 0;
    // The bulk copy below bypasses pending_ and needs to start on an entry's red component, so a
    // begun entry is completed singly first.
    for (; i < count && writeComponent_ != 0; ++i) {
        writeDac(values[i]);
    }
    while (count - i >= 3) {
        // With writeIndex_ at 250 and 30 bytes left, the first pass copies 6 entries, the index
        // wraps to 0, and the second pass copies the other 4.
        const uint32_t entries = std::min((count - i) / 3, dacEntries - writeIndex_);
        uint8_t* __restrict__ to = dac_.data() + writeIndex_ * 3;
        const uint8_t* __restrict__ from = values + i;
        for (uint32_t k = 0; k < entries * 3; ++k) {
            to[k] = from[k] & dacComponentMask;
        }
        i += entries * 3;
        writeIndex_ = static_cast<uint8_t>(writeIndex_ + entries);
    }
    // At most two bytes remain; they wait in pending_ until a later write brings the third
    // component.
    for (; i < count; ++i) {
        writeDac(values[i]);
    }
}

}  // namespace platform
