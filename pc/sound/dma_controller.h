// The first 8237 DMA controller: the 8-bit channels 0..3, with their page registers.
//
// A card pulls bytes with read(channel) (memory to device) as its own clock asks for them; the
// controller steps the address (within the 64 KB of the page, as the 8237 does), counts down,
// and at the terminal count reloads the base values (auto-initialisation) or masks the channel.
#pragma once

#include <cstdint>
#include <optional>

#include "hardware/dma8237.h"
#include "pc/device_host.h"

namespace platform {

class DmaController : public Device {
  public:
    static constexpr const uint16_t (&pagePorts)[4] = hardware::dma8237::pagePorts;

    // Attaches itself to ports 00h..0Fh and the four page registers.
    explicit DmaController(DeviceHost& machine);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // The next byte of a memory-to-device transfer; nothing while the channel is masked or
    // its transfer is complete.
    std::optional<uint8_t> read(unsigned channel);
    // The next bytes at once, as many single reads would give them: how many came (fewer when
    // the channel is or becomes masked).
    uint32_t read(unsigned channel, uint8_t* out, uint32_t bytes);

    struct Channel {
        uint16_t baseAddress = 0, baseCount = 0;
        uint16_t address = 0, count = 0;
        uint8_t page = 0;
        hardware::dma8237::ModeWord mode{};  // as last written
        bool masked = true;
        bool terminalCount = false;  // reached since the status register was last read
    };
    const Channel& channel(unsigned index) const { return channels_[index & 3]; }

  private:
    void writeWord(uint16_t& base, uint16_t& current, uint8_t value);
    uint8_t readWord(uint16_t current);

    DeviceHost& machine_;
    Channel channels_[4];
    bool highByte_ = false;  // the address and count flip-flop
};

}  // namespace platform
