// A SoundBlaster DSP (version 2.01) at a base port: the reset handshake, the time constant,
// 8-bit single-cycle DMA output through the 8237, the speaker, halt and continue, and the
// interrupt at the end of each block. Its output goes to the machine's audio as 8-bit unsigned
// mono at the rate of the time constant (22,222 per second for D3h), byte for byte as the DMA
// controller delivered it.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/device_host.h"
#include "pc/sound/dma_controller.h"

namespace platform {

class SoundBlaster : public Device {
  public:
    static constexpr uint64_t resetDelayNs = 100'000;  // reset to the AAh answer

    // Attaches itself to base..base + 0Fh.
    SoundBlaster(DeviceHost& machine, DmaController& dma, uint16_t base, unsigned irq,
                 unsigned dma8);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    // The DSP's status and data ports; the reset port is read only as a pause.
    bool polled(uint16_t port) const override;

    // Sample periods in which the DSP had no block to play between two blocks (the interrupt
    // was served too late); the DAC held its last value meanwhile.
    uint64_t underrunSamples() const { return underrunSamples_; }
    uint64_t blocksPlayed() const { return blocksPlayed_; }
    uint64_t samplesPlayed() const { return samplesPlayed_; }
    bool speakerOn() const { return speaker_; }
    bool playing() const { return playing_; }
    uint64_t samplePeriodNs() const { return samplePeriodNs_; }

  private:
    void command(uint8_t value);
    void startBlock(uint32_t length);
    // Plays the samples due up to now; at the block's end raises the interrupt.
    void catchUp();
    void scheduleNext();
    void emit(uint8_t value, uint64_t timeNs);
    void flush();
    void stop();

    DeviceHost& machine_;
    DmaController& dma_;
    uint16_t base_;
    unsigned irq_;
    unsigned dmaChannel_;

    std::deque<uint8_t> readQueue_;  // bytes waiting at the read-data port
    bool inReset_ = false;
    DeviceHost::EventId resetEvent_ = 0;

    uint8_t pendingCommand_ = 0;  // command waiting for its argument bytes
    uint8_t argumentsNeeded_ = 0;
    uint8_t arguments_[2] = {};
    uint8_t argumentCount_ = 0;

    uint64_t samplePeriodNs_ = 1'000'000 / 256 * 1000;  // time constant 0 until set
    uint8_t timeConstant_ = 0;
    bool speaker_ = false;
    bool irqPending_ = false;  // raised and not yet acknowledged at the status port

    bool playing_ = false;
    bool paused_ = false;
    uint32_t remaining_ = 0;       // bytes of the block still to play
    uint64_t nextSampleNs_ = 0;    // time of the next sample of the block
    uint64_t lastBlockEndNs_ = 0;  // when the previous block ended
    bool streamStarted_ = false;
    uint8_t lastValue_ = 0x80;  // what the DAC holds
    DeviceHost::EventId event_ = 0;

    std::vector<uint8_t> pending_;  // samples not yet written to the audio output
    uint64_t pendingTimeNs_ = 0;

    uint64_t underrunSamples_ = 0;
    uint64_t blocksPlayed_ = 0;
    uint64_t samplesPlayed_ = 0;
};

}  // namespace platform
