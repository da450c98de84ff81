// The 8237's registers and its memory-to-device transfers.
#include "pc/sound/dma_controller.h"

#include <algorithm>
#include <cstring>

#include "hardware/dma8237.h"

namespace platform {

namespace dma = hardware::dma8237;

DmaController::DmaController(DeviceHost& machine) : machine_(machine) {
    machine.attach(*this, dma::addressPort(0), dma::lastPort);
    for (uint16_t port : pagePorts) {
        machine.attach(*this, port, port);
    }
}

// The flip-flop picks the half that is replaced, then turns over: from base 1234h, writing 78h and
// then 56h gives 1278h and then 5678h. The current value follows the base after each byte, so even
// a half-written pair replaces the one that was running.
void DmaController::writeWord(uint16_t& base, uint16_t& current, uint8_t value) {
    if (highByte_) {
        base = static_cast<uint16_t>((base & 0x00FF) | (value << 8));
    } else {
        base = static_cast<uint16_t>((base & 0xFF00) | value);
    }
    current = base;
    highByte_ = !highByte_;
}

// The value is not latched: each half comes from the register as it stands at that read. The
// flip-flop is shared by the four channels and by writes, so a single access leaves the other half
// for the next one.
uint8_t DmaController::readWord(uint16_t current) {
    const uint8_t value = static_cast<uint8_t>(highByte_ ? current >> 8 : current);
    highByte_ = !highByte_;
    return value;
}

void DmaController::write8(uint16_t port, uint8_t value) {
    for (unsigned i = 0; i < 4; ++i) {
        if (port == pagePorts[i]) {
            channels_[i].page = value;
            return;
        }
    }
    if (port < dma::statusPort) {
        // Two ports to a channel, the even one its address and the odd one its count: port 5 is
        // channel 2's count.
        Channel& c = channels_[port >> 1];
        if ((port & 1) == 0) {
            writeWord(c.baseAddress, c.address, value);
        } else {
            writeWord(c.baseCount, c.count, value);
        }
        return;
    }
    switch (port) {
        case dma::singleMaskPort: {
            const auto mask = dma::SingleMask::decode(value);
            channels_[mask.channel].masked = mask.masked;
            break;
        }
        case dma::modePort: {
            const auto mode = dma::ModeWord::decode(value);
            channels_[mode.channel].mode = mode;
            break;
        }
        case dma::clearFlipFlopPort:
            highByte_ = false;
            break;
        case dma::masterClearPort:
            highByte_ = false;
            // Addresses, counts, pages and modes keep their values, but no channel transfers until
            // it is unmasked again.
            for (Channel& c : channels_) {
                c.masked = true;
                c.terminalCount = false;
            }
            break;
        case dma::clearMasksPort:
            for (Channel& c : channels_) {
                c.masked = false;
            }
            break;
        case dma::writeMasksPort:
            for (unsigned i = 0; i < 4; ++i) {
                // Bit i masks channel i, so 0Eh leaves channel 0 alone open.
                channels_[i].masked = (value >> i & 1) != 0;
            }
            break;
        default:  // command and request registers: nothing the cards rely on
            break;
    }
}

uint8_t DmaController::read8(uint16_t port) {
    for (unsigned i = 0; i < 4; ++i) {
        if (port == pagePorts[i]) {
            return channels_[i].page;
        }
    }
    if (port < dma::statusPort) {
        const Channel& c = channels_[port >> 1];
        return readWord((port & 1) == 0 ? c.address : c.count);
    }
    if (port == dma::statusPort) {  // terminal counts, cleared by the read
        uint8_t status = 0;
        for (unsigned i = 0; i < 4; ++i) {
            status |= static_cast<uint8_t>(channels_[i].terminalCount << i);
            channels_[i].terminalCount = false;
        }
        return status;
    }
    return 0xFF;
}

namespace {

// The count ran out: the channel starts again from its base registers in auto-initialise
// mode, otherwise it masks itself.
void reachTerminalCount(DmaController::Channel& c) {
    c.terminalCount = true;
    if (c.mode.autoInit) {
        c.address = c.baseAddress;
        c.count = c.baseCount;
    } else {
        c.masked = true;
    }
}

}  // namespace

std::optional<uint8_t> DmaController::read(unsigned index) {
    Channel& c = channels_[index & 3];
    if (c.masked || c.mode.transfer != dma::Transfer::read) {  // read: memory to device
        return std::nullopt;
    }
    const uint32_t linear = (uint32_t{c.page} << 16) | c.address;
    const uint8_t value = machine_.conventionalMemory()[linear & 0xFFFFF];
    // The 16-bit address wraps within the page: after FFFFh comes 0000h, with no carry into the
    // page.
    ++c.address;
    // The count is one less than the bytes to move: the byte taken at count 0 is the last, and the
    // count then rolls to FFFFh unless the base reloads it.
    if (c.count-- == 0) {
        reachTerminalCount(c);
    }
    return value;
}

uint32_t DmaController::read(unsigned index, uint8_t* out, uint32_t bytes) {
    Channel& c = channels_[index & 3];
    const uint8_t* memory = machine_.conventionalMemory();
    uint32_t done = 0;
    while (done < bytes && !c.masked && c.mode.transfer == dma::Transfer::read) {
        // Up to the terminal count, within the page: the address wraps as a 16-bit counter. Each
        // piece up to a wrap is one copy.
        const uint32_t run = std::min<uint32_t>(bytes - done, uint32_t{c.count} + 1);
        for (uint32_t k = 0; k < run;) {
            // From address FFF0h, a run of 20h bytes is two copies of 10h, at FFF0h and at 0000h.
            // No piece crosses a 64 KB page, so none passes the end of the 1 MB that the mask
            // allows.
            const uint32_t piece = std::min<uint32_t>(run - k, 0x10000 - c.address);
            std::memcpy(out + done + k, memory + (((uint32_t{c.page} << 16) | c.address) & 0xFFFFF),
                        piece);
            c.address = static_cast<uint16_t>(c.address + piece);
            k += piece;
        }
        done += run;
        c.count = static_cast<uint16_t>(c.count - run);
        // A run is at least one byte and at most count + 1, so FFFFh appears here exactly when the
        // last byte went. With auto-initialisation the loop goes on from the base values;
        // otherwise the mask ends it.
        if (c.count == 0xFFFF) {
            reachTerminalCount(c);
        }
    }
    return done;
}

}  // namespace platform
