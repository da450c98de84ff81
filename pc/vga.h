// The VGA: the DAC (3C6h..3C9h), the input status register (3DAh) and the vertical retrace.
//
// DAC: a write to 3C8h selects the first entry; every third write to 3C9h completes an entry
// (red, green, blue, 6 bits each) and steps to the next, wrapping after 255. 3C7h selects an
// entry for reading back through 3C9h in the same way.
// Retrace: 70.086 per second (449 lines of 31.47 kHz), each lasting 2 lines; 3DAh bit 3 (and
// bit 0, display disabled) is 1 during it. At the start of every retrace the frontends get
// the picture.
#pragma once

#include <array>
#include <cstdint>

#include "hardware/vga.h"
#include "pc/device_host.h"

namespace platform {

class Vga : public Device {
  public:
    static constexpr uint64_t retracesPerThousandSeconds = 70'086;
    static constexpr uint32_t linesPerFrame = 449;
    static constexpr uint32_t retraceLines = 2;

    explicit Vga(DeviceHost& machine);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    void write8Block(uint16_t port, const uint8_t* values, uint32_t count) override;

    // The BIOS's palette of a mode set (the 256 colours of mode 13h's default).
    void loadDefaultPalette();
    const std::array<uint8_t, hardware::vga::dacBytes>& dac() const { return dac_; }
    bool inRetrace() const { return inRetrace_; }
    uint64_t retraces() const { return retraceCount_; }
    // The start of retrace k (k >= 1).
    static uint64_t retraceStart(uint64_t k);
    static uint64_t retraceLength();

  private:
    void beginRetrace();
    // A write to 3C9h: an entry changes once its third component is in.
    void writeDac(uint8_t value) {
        pending_[writeComponent_] = value & hardware::vga::dacComponentMask;
        if (++writeComponent_ == 3) {
            writeComponent_ = 0;
            for (int c = 0; c < 3; ++c) {
                dac_[writeIndex_ * 3 + c] = pending_[c];
            }
            ++writeIndex_;
        }
    }

    DeviceHost& machine_;
    std::array<uint8_t, hardware::vga::dacBytes> dac_{};
    uint8_t writeIndex_ = 0;
    uint8_t readIndex_ = 0;
    uint8_t writeComponent_ = 0;
    uint8_t readComponent_ = 0;
    uint8_t pending_[3] = {};
    bool lastWasRead_ = false;
    uint8_t pixelMask_ = 0xFF;
    bool inRetrace_ = false;
    uint64_t retraceCount_ = 0;
};

}  // namespace platform
