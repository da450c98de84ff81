// The 8253 interval timer, channel 0 (ports 40h and 43h), on interrupt line 0.
//
// Input clock 1,193,182 Hz; a divisor of 0 counts 65,536. A control word stops the channel
// until its divisor is written; from then on, in modes 2 and 3, it interrupts once per
// divisor / 1,193,182 s (modes 0 and 4 once). A divisor written without a new control word
// takes over at the end of the running period. At power-on the channel runs as the BIOS left
// it: mode 3 with 65,536 (18.2 Hz).
#pragma once

#include <cstdint>

#include "hardware/pit.h"
#include "pc/device_host.h"

namespace platform {

class IntervalTimer : public Device {
  public:
    static constexpr uint64_t inputHz = hardware::pit::inputClockHz;
    static constexpr unsigned irqLine = 0;

    explicit IntervalTimer(DeviceHost& machine);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // The counts of the running period (1..65536) and whether interrupts are coming.
    uint32_t divisor() const { return divisor_; }
    bool running() const { return running_; }
    uint8_t mode() const { return mode_; }
    // The time of interrupt k (k >= 1) of the running sequence.
    uint64_t interruptTime(uint64_t k) const;

  private:
    void start(uint32_t divisor, uint64_t startNs);
    void scheduleNext();
    void onTerminalCount();
    uint16_t currentCount() const;
    void writeCountByte(uint8_t value);

    DeviceHost& machine_;
    hardware::pit::Access access_ = hardware::pit::Access::lowThenHigh;
    uint8_t mode_ = 3;
    bool running_ = false;
    uint32_t divisor_ = 65536;
    uint32_t pendingDivisor_ = 0;  // 0: none
    uint64_t sequenceStartNs_ = 0;
    uint64_t sequenceCount_ = 0;  // interrupts of the running sequence so far
    DeviceHost::EventId event_ = 0;
    bool writeHighNext_ = false;
    uint8_t lowByte_ = 0;
    bool latched_ = false;
    uint16_t latch_ = 0;
    bool readHighNext_ = false;
};

}  // namespace platform
