// What an emulated device sees of the machine: a place on the port bus, the clock and its
// events, the interrupt lines, conventional memory (for DMA), the sound output and the screen.
//
// A device is attached to a port range and answers reads and writes there; it keeps its own
// time through now() and schedule(). Its event callbacks run between the show's platform calls
// and never call show code (the machine delivers the interrupts they raise afterwards).
#pragma once

#include <cstdint>
#include <functional>

#include "pc/audio.h"

namespace platform {

class Device {
  public:
    virtual ~Device() = default;
    virtual uint8_t read8(uint16_t port) = 0;
    virtual void write8(uint16_t port, uint8_t value) = 0;
    // 16-bit access to a port whose next port belongs to the same device; the default is the
    // low byte at port, then the high byte at port + 1 (as the ISA bus splits it).
    virtual uint16_t read16(uint16_t port);
    virtual void write16(uint16_t port, uint16_t value);
    // A string of bytes to one port (REP OUTSB); the default is write8 for each in order.
    virtual void write8Block(uint16_t port, const uint8_t* values, uint32_t count);
    // Whether a repeated read of the port with nothing changed is a wait for the device (a
    // status poll). Ports that programs read only as a pause answer false.
    virtual bool polled(uint16_t /*port*/) const { return true; }
};

class DeviceHost {
  public:
    using Callback = std::function<void()>;
    using EventId = uint64_t;

    // The device answers the ports firstPort..lastPort.
    virtual void attach(Device& device, uint16_t firstPort, uint16_t lastPort) = 0;
    // Machine time in nanoseconds (read where the host keeps it: devices ask at every access),
    // and events on it (an event at or before now runs at the next platform call). A cancelled
    // event that already ran is ignored.
    uint64_t now() const { return *clock_; }
    virtual EventId schedule(uint64_t timeNs, Callback callback) = 0;
    virtual void cancel(EventId id) = 0;
    // Interrupt line 0..15 of the 8259 pair goes up; withdraw: it went down again before the
    // processor took the request (which is then lost, as on the 8259).
    virtual void raiseIrq(unsigned line) = 0;
    virtual void withdrawIrq(unsigned line) = 0;
    // The first megabyte, physical addresses (the DMA controller's view).
    virtual uint8_t* conventionalMemory() = 0;
    virtual AudioOutput& audio() = 0;
    // A vertical retrace began, with the DAC's 256 x (red, green, blue) entries.
    virtual void presentRetrace(const uint8_t* dac, uint64_t frameNumber) = 0;

  protected:
    explicit DeviceHost(const uint64_t& clock) : clock_(&clock) {}
    ~DeviceHost() = default;

  private:
    const uint64_t* clock_;
};

}  // namespace platform
