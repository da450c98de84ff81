// The 8253's channel 0.
#include "pc/interval_timer.h"

namespace platform {

namespace {

using hardware::pit::Access;
using hardware::pit::channel0Port;
using hardware::pit::controlPort;
using hardware::pit::powerOnDivisor;

bool periodic(uint8_t mode) {
    return mode == hardware::pit::rateGeneratorMode || mode == hardware::pit::squareWaveMode;
}

}  // namespace

IntervalTimer::IntervalTimer(DeviceHost& machine) : machine_(machine) {
    start(powerOnDivisor, 0);
}

uint64_t IntervalTimer::interruptTime(uint64_t k) const {
    const unsigned __int128 counts = static_cast<unsigned __int128>(k) * divisor_;
    return sequenceStartNs_ + static_cast<uint64_t>(counts * 1'000'000'000u / inputHz);
}

void IntervalTimer::start(uint32_t divisor, uint64_t startNs) {
    // The old event goes first, or it would still fire and count as an interrupt of the new
    // sequence.
    machine_.cancel(event_);
    divisor_ = divisor == 0 ? powerOnDivisor : divisor;
    pendingDivisor_ = 0;
    sequenceStartNs_ = startNs;
    sequenceCount_ = 0;
    running_ = true;
    scheduleNext();
}

void IntervalTimer::scheduleNext() {
    // The + 1 puts the first interrupt one full period after the start.
    event_ = machine_.schedule(interruptTime(sequenceCount_ + 1), [this] { onTerminalCount(); });
}

void IntervalTimer::onTerminalCount() {
    machine_.raiseIrq(irqLine);
    ++sequenceCount_;
    if (!periodic(mode_)) {
        running_ = false;  // one-shot modes
        event_ = 0;
        return;
    }
    // A divisor written during a periodic run takes over here, at the end of the running period.
    // start also sets sequenceCount_ to 0, since interruptTime can only count periods of one
    // length.
    if (pendingDivisor_ != 0) {
        start(pendingDivisor_, machine_.now());
        return;
    }
    scheduleNext();
}

uint16_t IntervalTimer::currentCount() const {
    if (!running_) {
        return static_cast<uint16_t>(divisor_);
    }
    const uint64_t elapsedNs = machine_.now() - sequenceStartNs_;
    const uint64_t counts =
        static_cast<uint64_t>(static_cast<unsigned __int128>(elapsedNs) * inputHz / 1'000'000'000u);
    // Counts down from the divisor: with divisor 100 and 250 counts elapsed, the result is 100 -
    // 50 = 50. It never reaches 0 before the cast, though 65536 is returned as 0.
    return static_cast<uint16_t>(divisor_ - counts % divisor_);
}

void IntervalTimer::writeCountByte(uint8_t value) {
    uint32_t divisor = 0;
    if (access_ == Access::lowByte) {
        divisor = value;
    } else if (access_ == Access::highByte) {
        divisor = static_cast<uint32_t>(value) << 8;
    } else if (!writeHighNext_) {
        // The first of two bytes is only stored; the channel carries on unchanged until the second
        // arrives.
        lowByte_ = value;
        writeHighNext_ = true;
        return;
    } else {
        writeHighNext_ = false;
        divisor = lowByte_ | static_cast<uint32_t>(value) << 8;
    }
    if (divisor == 0) {
        divisor = powerOnDivisor;
    }
    // After a control word the channel is stopped, so the count starts it at once. Without one, a
    // periodic run finishes its current period first.
    if (running_ && periodic(mode_)) {
        pendingDivisor_ = divisor;
    } else {
        start(divisor, machine_.now());
    }
}

uint8_t IntervalTimer::read8(uint16_t port) {
    if (port != channel0Port) {
        return 0xFF;
    }
    const uint16_t count = latched_ ? latch_ : currentCount();
    uint8_t value = 0;
    if (access_ == Access::lowByte) {
        value = static_cast<uint8_t>(count);
        latched_ = false;
    } else if (access_ == Access::highByte) {
        value = static_cast<uint8_t>(count >> 8);
        latched_ = false;
    } else {
        value = readHighNext_ ? static_cast<uint8_t>(count >> 8) : static_cast<uint8_t>(count);
        // A latched count is released only by the high byte, so the low byte read before it
        // belongs to the same value.
        if (readHighNext_) {
            latched_ = false;
        } else if (!latched_) {
            latch_ = count;  // both bytes of one read come from the same moment
            latched_ = true;
        }
        readHighNext_ = !readHighNext_;
    }
    return value;
}

void IntervalTimer::write8(uint16_t port, uint8_t value) {
    if (port == channel0Port) {
        writeCountByte(value);
        return;
    }
    const auto control = hardware::pit::ControlWord::decode(value);
    if (port != controlPort || control.channel != 0) {
        return;  // only channel 0 is wired to anything
    }
    // Latching leaves the access, the mode and the running count alone; it only freezes a copy and
    // makes the next read start with the low byte.
    if (control.access == Access::latch) {
        latch_ = currentCount();
        latched_ = true;
        readHighNext_ = false;
        return;
    }
    access_ = control.access;
    mode_ = control.mode;
    if (mode_ > 5) {
        mode_ -= 4;  // 6 and 7 are aliases of 2 and 3
    }
    writeHighNext_ = false;
    readHighNext_ = false;
    latched_ = false;
    // No interrupt comes after a control word until a count has been written.
    machine_.cancel(event_);
    event_ = 0;
    running_ = false;
}

}  // namespace platform
