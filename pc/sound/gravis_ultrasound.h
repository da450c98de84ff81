// A Gravis UltraSound: the GF1 with 32 voices playing 8-bit samples from its own DRAM (256 KB
// to 1 MB), each with a frequency (value / 1024 samples per output sample), loop bounds, a
// logarithmic volume with ramps, and a pan position 0..15. The chip outputs 16-bit stereo at
// 617,400 / active voices frames per second (44,100 with 14 voices) to the machine's audio.
//
// Ports from the base G: G + 0 mix control, G + 6 interrupt status, G + 102h voice select,
// G + 103h register select, G + 104h data (low byte or word), G + 105h data (high byte),
// G + 107h DRAM data. Registers are read back at 80h + number (the global ones 41h, 49h, 8Fh
// at their own number). A new output rate is announced with its first sound: silence before it
// (the reset and the 32-voice rate around start-up and shutdown) leaves no stream.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/device_host.h"
#include "pc/zeroed_memory.h"

namespace platform {

class GravisUltrasound : public Device {
  public:
    static constexpr unsigned voiceCount = 32;
    static constexpr uint32_t outputClock = 617'400;  // frames per second times active voices
    static constexpr uint32_t dramBankBytes = 256 * 1024;
    static constexpr uint32_t framesPerEvent = 512;

    struct Voice {
        uint8_t control = 0x03;  // bit 0 stopped, 1 stop, 3 loop, 4 bidirectional, 6 backward
        uint16_t frequency = 0;
        uint32_t loopStart = 0;  // positions in 1/512 sample, as the registers hold them
        uint32_t end = 0;
        uint64_t position = 0;  // in 1/1024 sample, so that every frequency step counts
        uint8_t rampRate = 0;
        uint8_t rampStart = 0;
        uint8_t rampEnd = 0;
        uint16_t volume = 0;  // bits 4..15: 4-bit exponent, 8-bit mantissa
        uint8_t pan = 7;
        uint8_t volumeControl = 0x03;  // bit 0 stopped, 1 stop, 3 loop, 4 bidirectional, 6 down
        uint32_t rampCounter = 0;

        bool stopped() const { return (control & 0x03) != 0; }
        bool ramping() const { return (volumeControl & 0x03) == 0; }
    };

    // Attaches itself to G..G + 0Fh and G + 100h..G + 107h. dramBanks: 1..4 banks of 256 KB.
    GravisUltrasound(DeviceHost& machine, uint16_t base, unsigned dramBanks = 4);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;
    uint16_t read16(uint16_t port) override;
    void write16(uint16_t port, uint16_t value) override;
    // Only the interrupt status is a status poll; everything else is read once.
    bool polled(uint16_t port) const override;

    // Output frames due up to now are mixed and written; tests call it after advancing. Every
    // port access that reads or changes what sounds catches up; most come before the next frame
    // is due.
    void catchUp() {
        if (outputEnabled() && machine_.now() >= nextFrameDueNs_) {
            mixDueFrames();
        }
    }

    const Voice& voice(unsigned index) const { return voices_[index % voiceCount]; }
    unsigned activeVoices() const { return activeVoices_; }
    bool outputEnabled() const { return (reset_ & 0x03) == 0x03; }
    uint64_t framesProduced() const { return framesProduced_; }
    uint8_t dram(uint32_t address) const { return dram_[address & (dramMirrorIndex - 1)]; }

    // Linear gain (65536 = 1) of a 16-bit volume register value.
    static uint32_t gain(uint16_t volume);

    // Mixes frames into out (left, right interleaved) without the machine: the chip's core,
    // for the benchmark. Voice by voice, in stretches without loop boundary or ramp step.
    void mix(int16_t* out, uint32_t frames);
    // The same frame by frame, every voice stepped on every frame: the reference for mix.
    void mixReference(int16_t* out, uint32_t frames);

  private:
    // A write to the data ports: the value, and which of its bytes came (3X4h low, 3X5h high).
    struct RegisterWrite {
        uint16_t value;
        bool low;
        bool high;
        uint16_t merge(uint16_t old) const;
        void mergeHighWord(uint32_t& position) const;
        void mergeLowWord(uint32_t& position) const;
        uint8_t byte() const { return static_cast<uint8_t>(value >> 8); }
    };
    void writeRegister(uint8_t reg, uint16_t value, bool low, bool high);
    void writeVoiceRegister(Voice& v, uint8_t reg, const RegisterWrite& write);
    void writeGlobalRegister(uint8_t reg, const RegisterWrite& write);
    uint16_t readRegister(uint8_t reg) const;
    void stepVoice(Voice& v);
    void stepRamp(Voice& v);
    int32_t voiceAmplitude(const Voice& v, uint32_t voiceGain) const;
    void mixVoice(Voice& v, int32_t* sums, uint32_t frames);
    // A stretch's volume: constant (step 0), or stepped after every frame.
    struct StretchGain {
        int32_t start;
        int32_t step;
    };
    template <bool Ramp>
    void mixStretch(Voice& v, int32_t* sums, uint32_t count, bool backward,
                    const StretchGain& volume) const;
    void mixDueFrames();
    void rebase();
    uint64_t frameTimeNs(uint64_t frame) const;
    uint64_t nextFrameDue() const;
    void scheduleNext();

    DeviceHost& machine_;
    uint16_t base_;
    uint32_t dramBytes_;
    // Addressed modulo 1 MB (as the chip's 20 address lines), with byte 0 once more at the end.
    static constexpr uint32_t dramMirrorIndex = 4 * dramBankBytes;
    ZeroedArray<uint8_t> dram_;
    Voice voices_[voiceCount];

    uint8_t selectedVoice_ = 0;
    uint8_t selectedRegister_ = 0;
    uint8_t mixControl_ = 0x0B;
    uint8_t reset_ = 0;
    uint8_t dmaControl_ = 0, timerControl_ = 0, samplingControl_ = 0;
    uint32_t dramAddress_ = 0;
    unsigned activeVoices_ = 14;

    uint64_t frameBaseNs_ = 0;  // time of frame 0 since the rate or the output last changed
    uint64_t framesSinceBase_ = 0;
    uint64_t nextFrameDueNs_ = 0;  // catchUp has nothing to do before this time
    uint64_t framesProduced_ = 0;
    AudioFormat announced_{};
    uint64_t heldSilentFrames_ = 0;  // silence at a rate not yet announced
    std::vector<int16_t> pending_;
    std::vector<int32_t> sums_;
    DeviceHost::EventId event_ = 0;
};

}  // namespace platform
