// The 8259 pair.
#include "pc/interrupt_controller.h"

#include "hardware/pic.h"

#include "pmi/services.h"

namespace platform {

namespace {

constexpr uint8_t cascadeBit = hardware::pic::maskBit(hardware::pic::cascadeLine);

}  // namespace

InterruptController::InterruptController() {
    chips_[0].base = pmi::masterIrqVector;
    chips_[1].base = pmi::slaveIrqVector;
}

int InterruptController::Chip::highest(uint8_t extraRequests) const {
    const uint8_t pending = (irr | extraRequests) & ~imr;
    for (int line = 0; line < 8; ++line) {
        if (isr & (1 << line)) {
            return -1;  // a line of this or higher priority is in service
        }
        if (pending & (1 << line)) {
            return line;
        }
    }
    return -1;
}

uint8_t InterruptController::Chip::read(bool odd) const {
    if (odd) {
        return imr;
    }
    return readInService ? isr : irr;
}

void InterruptController::Chip::write(bool odd, uint8_t value) {
    using namespace hardware::pic;
    if (!odd && commandKind(value) == CommandKind::icw1) {
        // Start of initialisation; clears the mask and every pending state.
        const Icw1 icw1 = Icw1::decode(value);
        // From here writes to the odd port are initialisation words instead of masks, until
        // initWord is back at 0. The order is 2, then 3 unless single, then 4 if needsIcw4.
        initWord = 2;
        needsIcw4 = icw1.needsIcw4;
        single = icw1.single;
        imr = 0;
        isr = 0;
        irr = 0;
        readInService = false;
        return;
    }
    if (odd && initWord != 0) {
        if (initWord == 2) {
            base = value & icw2VectorMask;
            initWord = single ? (needsIcw4 ? 4 : 0) : 3;
        } else if (initWord == 3) {
            // The values of words 3 and 4 are not kept; only their place in the sequence counts.
            initWord = needsIcw4 ? 4 : 0;
        } else {
            initWord = 0;
        }
        return;
    }
    if (odd) {
        imr = value;
        return;
    }
    if (commandKind(value) == CommandKind::ocw3) {
        const Ocw3 ocw3 = Ocw3::decode(value);
        if (ocw3.readRegister) {
            // The choice lasts for later reads of the even port until another such command or a
            // new initialisation.
            readInService = ocw3.readInService;
        }
        return;
    }
    const Ocw2 ocw2 = Ocw2::decode(value);
    if (!ocw2.endOfInterrupt) {
        return;
    }
    if (ocw2.specific) {
        isr &= static_cast<uint8_t>(~maskBit(ocw2.line));
        return;
    }
    // Non-specific: the highest level in service.
    for (unsigned line = 0; line < linesPerChip; ++line) {
        // Clears one level per command. A slave interrupt is in service on both chips, so its
        // handler has to end it on both.
        if (isr & maskBit(line)) {
            isr &= static_cast<uint8_t>(~maskBit(line));
            break;
        }
    }
}

// Each chip's command port is even, its data port odd.
uint8_t InterruptController::read8(uint16_t port) {
    return chips_[port >= hardware::pic::slaveCommandPort ? 1 : 0].read(port & 1);
}

void InterruptController::write8(uint16_t port, uint8_t value) {
    chips_[port >= hardware::pic::slaveCommandPort ? 1 : 0].write(port & 1, value);
}

uint8_t& InterruptController::requestRegister(unsigned line, uint8_t& bit) {
    line &= 15;
    if (line == 2) {
        line = 9;
    }
    bit = static_cast<uint8_t>(1 << (line & 7));
    return chips_[line < 8 ? 0 : 1].irr;
}

// The register is found first, then its bit used: in "register(line, bit) |= bit" the right
// side is read before the call has set it.
void InterruptController::request(unsigned line) {
    uint8_t bit = 0;
    uint8_t& requests = requestRegister(line, bit);
    requests |= bit;
}

void InterruptController::withdraw(unsigned line) {
    uint8_t bit = 0;
    uint8_t& requests = requestRegister(line, bit);
    requests &= static_cast<uint8_t>(~bit);
}

bool InterruptController::hasPendingInterrupt() const {
    // The cascade request is worked out afresh from the slave each time, so it vanishes by itself
    // when the slave's request is withdrawn or masked.
    const bool slave = chips_[1].highest(0) >= 0;
    return chips_[0].highest(slave ? cascadeBit : 0) >= 0;
}

bool InterruptController::acknowledge(uint8_t& vector, unsigned& line) {
    const int slaveLine = chips_[1].highest(0);
    const int masterLine = chips_[0].highest(slaveLine >= 0 ? cascadeBit : 0);
    if (masterLine < 0) {
        return false;
    }
    Chip& master = chips_[0];
    if (masterLine == 2 && slaveLine >= 0) {
        Chip& slave = chips_[1];
        slave.irr &= ~(1 << slaveLine);
        slave.isr |= 1 << slaveLine;
        master.irr &= ~cascadeBit;
        master.isr |= cascadeBit;
        vector = static_cast<uint8_t>(slave.base + slaveLine);
        line = 8 + slaveLine;
        return true;
    }
    // The request is used up here, so the line must be raised again to interrupt a second time.
    master.irr &= ~(1 << masterLine);
    master.isr |= 1 << masterLine;
    vector = static_cast<uint8_t>(master.base + masterLine);
    line = masterLine;
    return true;
}

}  // namespace platform
