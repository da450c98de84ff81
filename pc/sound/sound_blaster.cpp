// The DSP's command interface and its DMA playback, clocked by the machine's events.
#include "pc/sound/sound_blaster.h"

#include <algorithm>

#include "hardware/dsp.h"

namespace platform {

namespace {

namespace dsp = hardware::dsp;
using dsp::readDataPort;
using dsp::readStatusPort;
using dsp::resetPort;
using dsp::writePort;

// The status ports' bit 7: set when a byte is ready (read status) or the DSP is busy (write).
constexpr uint8_t statusClear = static_cast<uint8_t>(~dsp::statusBit);
constexpr uint8_t silentSample = 0x80;  // 8-bit unsigned: the middle

constexpr uint32_t samplesPerEvent = 256;         // how far playback runs ahead between events
constexpr uint64_t maxHeldGapNs = 1'000'000'000;  // longer pauses are stops, not underruns

// Argument bytes that follow each command the DSP knows.
uint8_t argumentCount(uint8_t command) {
    // A command not listed here runs at once with no arguments, so any bytes that follow it are
    // taken as commands of their own.
    switch (command) {
        case dsp::directOutput8:
        case dsp::setTimeConstant:
            return 1;
        case dsp::singleCycleOutput8:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

SoundBlaster::SoundBlaster(DeviceHost& machine, DmaController& dma, uint16_t base, unsigned irq,
                           unsigned dma8)
    : machine_(machine), dma_(dma), base_(base), irq_(irq), dmaChannel_(dma8 & 3) {
    // The mask above keeps the channel within 0..3. Once attached, the card has its port accesses
    // routed through read8 and write8.
    machine.attach(*this, base, static_cast<uint16_t>(base + dsp::lastPortOffset));
}

uint8_t SoundBlaster::read8(uint16_t port) {
    // Playback advances only when asked, so it is first brought up to the present. The program
    // then sees an interrupt or block end that fell due since the last event.
    catchUp();
    switch (port - base_) {
        case readDataPort: {
            if (readQueue_.empty()) {
                return 0xFF;
            }
            const uint8_t value = readQueue_.front();
            readQueue_.pop_front();
            return value;
        }
        case writePort:
            return statusClear;  // never busy
        case readStatusPort:
            // This read is the acknowledgement: until it happens, neither a block's end nor a
            // forced interrupt raises the line again. The read queue is left as it is.
            irqPending_ = false;
            return readQueue_.empty() ? statusClear : 0xFF;
        default:
            return 0xFF;
    }
}

bool SoundBlaster::polled(uint16_t port) const {
    // A port below the base wraps to a huge unsigned offset and so matches none of the three.
    const unsigned offset = port - base_;
    return offset == readDataPort || offset == writePort || offset == readStatusPort;
}

void SoundBlaster::write8(uint16_t port, uint8_t value) {
    catchUp();
    switch (port - base_) {
        case resetPort:
            if ((value & 1) != 0) {
                inReset_ = true;
                stop();
                readQueue_.clear();
                speaker_ = false;
                argumentsNeeded_ = 0;
                // A second reset before the first was answered cancels that answer, so the program
                // never finds two in the queue.
                if (resetEvent_ != 0) {
                    machine_.cancel(resetEvent_);
                    resetEvent_ = 0;
                }
            } else if (inReset_) {
                // Only a 0 after a 1 completes the handshake. While resetEvent_ is non-zero the
                // DSP is still starting, and bytes sent to the command port are dropped.
                inReset_ = false;
                resetEvent_ = machine_.schedule(machine_.now() + resetDelayNs, [this] {
                    resetEvent_ = 0;
                    readQueue_.push_back(dsp::resetAnswer);
                });
            }
            break;
        case writePort:
            if (!inReset_ && resetEvent_ == 0) {
                command(value);
            }
            break;
        default:
            break;
    }
}

void SoundBlaster::command(uint8_t value) {
    if (argumentsNeeded_ > 0) {
        // A two-byte command takes three calls: the first stores it and sets argumentsNeeded_ to
        // 2, the second returns with 1 left, and the third restores the command and runs it.
        // arguments_ has room for two bytes, the largest count argumentCount gives.
        arguments_[argumentCount_++] = value;
        if (--argumentsNeeded_ > 0) {
            return;
        }
        value = pendingCommand_;
    } else {
        argumentCount_ = 0;
        argumentsNeeded_ = argumentCount(value);
        if (argumentsNeeded_ > 0) {
            pendingCommand_ = value;
            return;
        }
    }
    switch (value) {
        case dsp::directOutput8:
            emit(arguments_[0], machine_.now());
            flush();
            break;
        case dsp::singleCycleOutput8:
            // The length comes low byte first and is one less than the number of samples: FFh, 07h
            // gives 255 + 1792 + 1 = 2048.
            startBlock(uint32_t{arguments_[0]} + (uint32_t{arguments_[1]} << 8) + 1);
            break;
        case dsp::setTimeConstant:
            // 256 - 1,000,000 / rate: the period in whole microseconds.
            timeConstant_ = arguments_[0];
            // D3h is 211, so the period is 45 * 1000 = 45,000 ns. The smallest period, for 255, is
            // 1000 ns, so divisions by it never meet zero.
            samplePeriodNs_ = uint64_t{256u - timeConstant_} * 1000;
            break;
        case dsp::haltDma:
            // write8 has already played what was due. remaining_ and nextSampleNs_ stay as they
            // are for the continue command, while scheduleNext drops the event.
            paused_ = true;
            scheduleNext();
            break;
        case dsp::continueDma:
            if (paused_) {
                paused_ = false;
                // Without moving the next sample past the present, catchUp would play the whole
                // length of the pause in one burst.
                nextSampleNs_ = std::max(nextSampleNs_, machine_.now() + samplePeriodNs_);
                scheduleNext();
            }
            break;
        case dsp::speakerOn:
            speaker_ = true;
            break;
        case dsp::speakerOff:
            speaker_ = false;
            break;
        case dsp::version:  // 2.01
            readQueue_.push_back(0x02);
            readQueue_.push_back(0x01);
            break;
        case dsp::forceInterrupt:
            if (!irqPending_) {
                machine_.raiseIrq(irq_);
            }
            irqPending_ = true;
            break;
        default:
            break;
    }
}

void SoundBlaster::startBlock(uint32_t length) {
    const uint64_t now = machine_.now();
    const AudioFormat format{static_cast<uint32_t>(1'000'000'000 / samplePeriodNs_), 1, 8};
    if (!streamStarted_ || machine_.audio().format() != format) {
        // Samples still held belong to the old format and must go out before it changes.
        flush();
        machine_.audio().setFormat(format);
    }
    if (!playing_) {
        if (!streamStarted_ || now - lastBlockEndNs_ > maxHeldGapNs) {
            // A new stream, or one that stopped long ago rather than ran late.
            nextSampleNs_ = now + samplePeriodNs_;
        } else {
            // The next sample keeps the period's lattice; the periods the DSP stood idle past
            // one sample hold the DAC's value.
            uint64_t next = lastBlockEndNs_ + samplePeriodNs_;
            // With a period of 45,000, a last sample at 1,000,000 and now at 1,100,000, samples
            // are held at 1,045,000 and 1,090,000, and the new block begins at 1,135,000. The
            // limit of one second above bounds this loop.
            while (next <= now) {
                emit(lastValue_, next);
                ++underrunSamples_;
                next += samplePeriodNs_;
            }
            nextSampleNs_ = next;
            flush();
        }
    }
    streamStarted_ = true;
    playing_ = true;
    paused_ = false;
    remaining_ = length;
    scheduleNext();
}

void SoundBlaster::stop() {
    playing_ = false;
    paused_ = false;
    remaining_ = 0;
    // The next block then sets the format afresh and starts one period after its command, with no
    // held samples in between. A block cut off here raises no interrupt and isn't counted.
    streamStarted_ = false;
    if (event_ != 0) {
        machine_.cancel(event_);
        event_ = 0;
    }
    flush();
}

void SoundBlaster::catchUp() {
    const uint64_t now = machine_.now();
    while (playing_ && !paused_ && remaining_ > 0 && nextSampleNs_ <= now) {
        // The samples due by now, at most to the block's end, in one DMA read.
        const uint32_t due = static_cast<uint32_t>(
            std::min<uint64_t>(remaining_, (now - nextSampleNs_) / samplePeriodNs_ + 1));
        if (pending_.empty()) {
            pendingTimeNs_ = nextSampleNs_;
        }
        const size_t at = pending_.size();
        pending_.resize(at + due);
        const uint32_t read = dma_.read(dmaChannel_, pending_.data() + at, due);
        pending_.resize(at + read);
        if (read > 0) {
            // With the speaker off the bytes are still fetched and counted, so the block ends and
            // interrupts at the same time; only their values become silence.
            if (!speaker_) {
                std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(at), pending_.end(),
                          silentSample);
            }
            lastValue_ = pending_.back();
            samplesPlayed_ += read;
            remaining_ -= read;
            nextSampleNs_ += read * samplePeriodNs_;
        }
        if (read < due) {
            // No DMA request is answered: the DSP waits for ever, as the real one does.
            playing_ = false;
            break;
        }
        if (remaining_ == 0) {
            playing_ = false;
            // nextSampleNs_ is already one period past the block, so this is the time of its last
            // sample, from which startBlock continues the lattice.
            lastBlockEndNs_ = nextSampleNs_ - samplePeriodNs_;
            ++blocksPlayed_;
            // The line stays up until the status port is read: without that acknowledgement
            // there is no new edge for the interrupt controller.
            if (!irqPending_) {
                machine_.raiseIrq(irq_);
            }
            irqPending_ = true;
        }
    }
    flush();
}

void SoundBlaster::scheduleNext() {
    if (event_ != 0) {
        machine_.cancel(event_);
        event_ = 0;
    }
    if (!playing_ || paused_ || remaining_ == 0) {
        return;
    }
    // The event falls on the last sample of the batch: with 1000 left it is 255 periods after the
    // next sample, with 100 left it is 99, so the block's interrupt comes on time. remaining_ is
    // not zero here, so the subtraction can't wrap.
    const uint32_t ahead = std::min(remaining_, samplesPerEvent) - 1;
    event_ = machine_.schedule(nextSampleNs_ + ahead * samplePeriodNs_, [this] {
        // The event has fired, so its id is forgotten before scheduleNext could try to cancel it.
        event_ = 0;
        catchUp();
        scheduleNext();
    });
}

void SoundBlaster::emit(uint8_t value, uint64_t timeNs) {
    if (pending_.empty()) {
        // Only the first sample's time is kept; those added before the next flush must follow one
        // period apart.
        pendingTimeNs_ = timeNs;
    }
    pending_.push_back(value);
    lastValue_ = value;
    ++samplesPlayed_;
}

void SoundBlaster::flush() {
    if (!pending_.empty()) {
        machine_.audio().write(pending_.data(), pending_.size(), pendingTimeNs_);
        pending_.clear();
    }
}

}  // namespace platform
