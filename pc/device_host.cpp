// The ISA bus's split of a 16-bit access, and a string write, for devices that answer bytes
// only.
#include "pc/device_host.h"

namespace platform {

uint16_t Device::read16(uint16_t port) {
    const uint8_t low = read8(port);
    return static_cast<uint16_t>(low | read8(static_cast<uint16_t>(port + 1)) << 8);
}

void Device::write16(uint16_t port, uint16_t value) {
    write8(port, static_cast<uint8_t>(value));
    write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Device::write8Block(uint16_t port, const uint8_t* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        write8(port, values[i]);
    }
}

}  // namespace platform
