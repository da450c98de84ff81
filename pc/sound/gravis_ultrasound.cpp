// The GF1's registers, voices, volume ramps and output.
#include "pc/sound/gravis_ultrasound.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "hardware/gf1.h"

namespace platform {

namespace {

namespace gf1 = hardware::gf1;
using gf1::dataHighPort;
using gf1::dataLowPort;
using gf1::dramDataPort;
using gf1::interruptStatusPort;
using gf1::mixControlPort;
using gf1::registerSelectPort;
using gf1::voiceSelectPort;

// A voice's stopped and stop bits; the control registers keep bits 6..0.
constexpr uint8_t stoppedBits = gf1::stopVoice;
constexpr uint8_t controlBits = 0x7F;
constexpr uint8_t panMask = 0x0F;
// These three bits mean the same in a voice's control and in its volume control: start again at
// the bound, turn round at the bound, and the direction of the moment.
constexpr uint8_t loopBit = 0x08;
constexpr uint8_t bidirectionalBit = 0x10;
constexpr uint8_t backwardBit = 0x40;

// Pan 0 (left) .. 15 (right): the weights of the two sides, out of 256.
constexpr int32_t panWeight(unsigned pan, bool right) {
    // Pan 7 gives 8 x 256 / 15 = 136 on the left and 119 on the right; pan 15 gives 0 and 256. The
    // weight 256 passes a side unchanged after the shift by 8.
    return static_cast<int32_t>((right ? pan : 15 - pan) * 256 / 15);
}

// How many frames pass between two steps of a ramp: rate bits 6..7.
constexpr uint32_t rampDivider[4] = {1, 8, 64, 512};

// The gain of each 12-bit volume, a 4-bit exponent over an 8-bit mantissa, where 65536 is full
// level. The factor 2 / 511 brings the top entry, 511 << 15, to exactly 65536; entry 0 comes out
// as 1, not 0. Each 256 entries double the gain, apart from rounding.
struct GainTable {
    uint32_t entries[4096];
    constexpr GainTable() : entries() {
        for (uint32_t v = 0; v < 4096; ++v) {
            const uint64_t exponent = v >> 8;
            const uint64_t mantissa = v & 0xFF;
            entries[v] = static_cast<uint32_t>(((256 + mantissa) << exponent) * 2 / 511);
        }
    }
};
constexpr GainTable gainTable;

}  // namespace

// The low four bits of the volume do not reach the gain. The result is 1..65536, so the top value
// needs 17 bits, which the vector code in mixStretch has to allow for.
uint32_t GravisUltrasound::gain(uint16_t volume) {
    return gainTable.entries[volume >> 4];
}

// The bank count is held to 1..4 and limits what the data port can reach. The array has one size
// whatever the count, so a masked voice address cannot leave it. Its one extra byte, at
// dramMirrorIndex, repeats byte 0 for the sample pair that wraps at the end.
GravisUltrasound::GravisUltrasound(DeviceHost& machine, uint16_t base, unsigned dramBanks)
    : machine_(machine),
      base_(base),
      dramBytes_(std::clamp(dramBanks, 1u, 4u) * dramBankBytes),
      dram_(zeroedArray<uint8_t>(dramMirrorIndex + 1)) {
    machine.attach(*this, base, static_cast<uint16_t>(base + gf1::lastLowPortOffset));
    machine.attach(*this, static_cast<uint16_t>(base + gf1::firstHighPortOffset),
                   static_cast<uint16_t>(base + gf1::lastPortOffset));
}

uint8_t GravisUltrasound::read8(uint16_t port) {
    // Positions, volumes and stopped bits move as frames are mixed, so they are brought up to the
    // present before a register is read.
    catchUp();
    switch (port - base_) {
        case interruptStatusPort:
            return 0x00;
        case voiceSelectPort:
            return selectedVoice_;
        case registerSelectPort:
            return selectedRegister_;
        case dataLowPort:
            return static_cast<uint8_t>(readRegister(selectedRegister_));
        case dataHighPort: {
            // A 16-bit register is read in halves: a frequency of 0400h answers 00h at the low
            // port and 04h at the high port. An 8-bit register sits in the low byte of the value,
            // so that byte is given instead.
            const uint16_t value = readRegister(selectedRegister_);
            // 8-bit registers answer in full at the high data port.
            const bool wide = (selectedRegister_ >= (gf1::readBack | gf1::frequencyControl) &&
                               selectedRegister_ <= (gf1::readBack | gf1::endLow)) ||
                              selectedRegister_ == (gf1::readBack | gf1::currentVolume) ||
                              selectedRegister_ == (gf1::readBack | gf1::positionHigh) ||
                              selectedRegister_ == (gf1::readBack | gf1::positionLow);
            return static_cast<uint8_t>(wide ? value >> 8 : value);
        }
        case dramDataPort:
            // An address past the fitted banks reads as FFh. The address does not advance by
            // itself, on a read or on a write.
            return dramAddress_ < dramBytes_ ? dram_[dramAddress_] : 0xFF;
        default:
            return 0xFF;
    }
}

bool GravisUltrasound::polled(uint16_t port) const {
    // The status answers 00h whatever the time or the state of the voices.
    return port - base_ == interruptStatusPort;
}

uint16_t GravisUltrasound::read16(uint16_t port) {
    if (port - base_ == dataLowPort) {
        catchUp();
        return readRegister(selectedRegister_);
    }
    return Device::read16(port);
}

void GravisUltrasound::write8(uint16_t port, uint8_t value) {
    // A selection changes nothing that sounds: the frames due need not be mixed before it.
    switch (port - base_) {
        case voiceSelectPort:
            selectedVoice_ = value & 0x1F;
            return;
        case registerSelectPort:
            selectedRegister_ = value;
            return;
        case dataLowPort:
            // The flags say which half of the value counts. No catch-up is made here, since
            // writeRegister decides by the register whether one is needed.
            writeRegister(selectedRegister_, value, true, false);
            return;
        case dataHighPort:
            writeRegister(selectedRegister_, static_cast<uint16_t>(value << 8), false, true);
            return;
        default:
            break;
    }
    // The mix control and the DRAM contents are heard, so the frames already due are mixed with
    // the old ones first.
    catchUp();
    switch (port - base_) {
        case mixControlPort:
            mixControl_ = value;
            break;
        case dramDataPort:
            if (dramAddress_ < dramBytes_) {
                dram_[dramAddress_] = value;
                // The copy of byte 0 must follow each write to it: mixStretch loads the last
                // sample and its neighbour as one pair, while voiceAmplitude wraps the address
                // back to byte 0. Without the copy the two would differ there.
                if (dramAddress_ == 0) {
                    dram_[dramMirrorIndex] = value;
                }
            }
            break;
        default:
            break;
    }
}

void GravisUltrasound::write16(uint16_t port, uint16_t value) {
    if (port - base_ == dataLowPort) {
        writeRegister(selectedRegister_, value, true, true);
        return;
    }
    Device::write16(port, value);
}

// A write of the low byte, the high byte or both of a register; an 8-bit register takes the
// high byte. The frames due are mixed first where the register changes what sounds: a voice's,
// and the reset; not the DRAM address (the synthesis sets it for every byte it writes).
void GravisUltrasound::writeRegister(uint8_t reg, uint16_t value, bool low, bool high) {
    if (reg <= gf1::lastVoiceRegister || reg == gf1::reset) {
        catchUp();
    }
    const RegisterWrite write{value, low, high};
    if (reg <= gf1::lastVoiceRegister) {
        writeVoiceRegister(voices_[selectedVoice_], reg, write);
    } else {
        writeGlobalRegister(reg, write);
    }
}

// Over an old 1234h, a low write of 0056h gives 1256h and a high write of 5600h gives 5634h; a
// 16-bit write replaces both halves.
uint16_t GravisUltrasound::RegisterWrite::merge(uint16_t old) const {
    return static_cast<uint16_t>((low ? value & 0x00FF : old & 0x00FF) |
                                 (high ? value & 0xFF00 : old & 0xFF00));
}

// The registers that hold a position keep it as a high and a low word.
void GravisUltrasound::RegisterWrite::mergeHighWord(uint32_t& position) const {
    position = (position & 0xFFFF) | (uint32_t{merge(static_cast<uint16_t>(position >> 16))} << 16);
}

void GravisUltrasound::RegisterWrite::mergeLowWord(uint32_t& position) const {
    position = (position & 0xFFFF0000) | merge(static_cast<uint16_t>(position));
}

// The 16-bit registers return from the first switch, because either half may be written alone.
// What is left takes its value from the high byte, so a write to the low port must not get as far
// as the second switch.
void GravisUltrasound::writeVoiceRegister(Voice& v, uint8_t reg, const RegisterWrite& write) {
    // The 16-bit registers take the bytes that were written.
    switch (reg) {
        case gf1::frequencyControl:
            v.frequency = write.merge(v.frequency);
            return;
        case gf1::loopStartHigh:
            write.mergeHighWord(v.loopStart);
            return;
        case gf1::loopStartLow:
            write.mergeLowWord(v.loopStart);
            return;
        case gf1::endHigh:
            write.mergeHighWord(v.end);
            return;
        case gf1::endLow:
            write.mergeLowWord(v.end);
            return;
        case gf1::currentVolume:
            v.volume = write.merge(v.volume);
            return;
        case gf1::positionHigh:
        case gf1::positionLow: {
            // The register holds 1/512 samples; the voice keeps one more bit of fraction.
            uint32_t position = static_cast<uint32_t>(v.position >> 1);
            if (reg == gf1::positionHigh) {
                write.mergeHighWord(position);
            } else {
                write.mergeLowWord(position);
            }
            // The lowest fraction bit has no place in the register and is kept as it was. The
            // shift is made in 64 bits, since a full 32-bit register value takes 33 bits here.
            v.position = (uint64_t{position} << 1) | (v.position & 1);
            return;
        }
        default:
            break;
    }
    // The 8-bit registers are written through the high data port.
    if (!write.high) {
        return;
    }
    const uint8_t byte = write.byte();
    switch (reg) {
        case gf1::voiceControl:
            v.control = byte & controlBits;
            break;
        case gf1::rampRate:
            v.rampRate = byte;
            break;
        case gf1::rampStart:
            v.rampStart = byte;
            break;
        case gf1::rampEnd:
            v.rampEnd = byte;
            break;
        case gf1::pan:
            v.pan = byte & panMask;
            break;
        case gf1::volumeControl:
            v.volumeControl = byte & controlBits;
            // A ramp set going here waits its whole divider before the first step, whatever an
            // earlier ramp had counted.
            v.rampCounter = 0;
            break;
        case gf1::activeVoices:
            // This register belongs to the whole chip, whichever voice is selected. The voice
            // count sets the length of a frame, so writeRegister has mixed the due frames at the
            // old count before this, and rebase starts timing from now with the new one.
            activeVoices_ = std::max(gf1::minimumActiveVoices, gf1::activeVoicesCount(byte));
            rebase();
            break;
        default:
            break;
    }
}

void GravisUltrasound::writeGlobalRegister(uint8_t reg, const RegisterWrite& write) {
    if (reg == gf1::dramAddressLow) {
        // The low word and the upper four bits are set apart, in either order: low word 1234h with
        // high register 02h addresses 21234h.
        dramAddress_ = (dramAddress_ & 0xF0000) | write.merge(static_cast<uint16_t>(dramAddress_));
        return;
    }
    if (!write.high) {
        return;
    }
    const uint8_t byte = write.byte();
    switch (reg) {
        case gf1::dmaControl:
            dmaControl_ = byte;
            break;
        case gf1::dramAddressHigh:
            dramAddress_ = (dramAddress_ & 0xFFFF) | (uint32_t{byte & 0x0Fu} << 16);
            break;
        case gf1::timerControl:
            timerControl_ = byte;
            break;
        case gf1::samplingControl:
            samplingControl_ = byte;
            break;
        case gf1::reset:
            if (!gf1::Reset::decode(byte).run) {
                // Held in reset: every voice and ramp stops.
                for (Voice& each : voices_) {
                    each.control = stoppedBits;
                    each.volumeControl = stoppedBits;
                }
            }
            // The new value is stored before rebase, so that the decision in scheduleNext whether
            // to keep an event is taken in the new state.
            reset_ = byte & gf1::resetMask;
            rebase();
            break;
        default:
            break;
    }
}

uint16_t GravisUltrasound::readRegister(uint8_t reg) const {
    // Voice registers are read at their number with the readBack bit set, for the selected voice;
    // the chip's own registers are read at their plain number. Any other number gives FFh.
    const Voice& v = voices_[selectedVoice_];
    switch (reg) {
        case gf1::readBack | gf1::voiceControl:
            return v.control;
        case gf1::readBack | gf1::frequencyControl:
            return v.frequency;
        case gf1::readBack | gf1::loopStartHigh:
            return static_cast<uint16_t>(v.loopStart >> 16);
        case gf1::readBack | gf1::loopStartLow:
            return static_cast<uint16_t>(v.loopStart);
        case gf1::readBack | gf1::endHigh:
            return static_cast<uint16_t>(v.end >> 16);
        case gf1::readBack | gf1::endLow:
            return static_cast<uint16_t>(v.end);
        case gf1::readBack | gf1::rampRate:
            return v.rampRate;
        case gf1::readBack | gf1::rampStart:
            return v.rampStart;
        case gf1::readBack | gf1::rampEnd:
            return v.rampEnd;
        case gf1::readBack | gf1::currentVolume:
            return v.volume;
        case gf1::readBack | gf1::positionHigh:
            // One bit of the shift drops the voice's extra fraction bit and sixteen more leave the
            // high word.
            return static_cast<uint16_t>(v.position >> 17);
        case gf1::readBack | gf1::positionLow:
            return static_cast<uint16_t>(v.position >> 1);
        case gf1::readBack | gf1::pan:
            return v.pan;
        case gf1::readBack | gf1::volumeControl:
            return v.volumeControl;
        case gf1::readBack | gf1::activeVoices:
            return gf1::activeVoicesValue(activeVoices_);
        case gf1::interruptSource:
            return 0xE0;  // no voice interrupt pending
        case gf1::dmaControl:
            return dmaControl_;
        case gf1::samplingControl:
            return samplingControl_;
        case gf1::reset:
            return reset_;
        default:
            return 0xFF;
    }
}

// Moves the position by one frame. Positions count 1/1024 samples, so a frequency of 1024 is one
// sample a frame, and the loop bounds, held in 1/512 samples, are doubled to match. Landing
// exactly on a bound counts as reaching it; plainSteps relies on the same rule.
void GravisUltrasound::stepVoice(Voice& v) {
    const uint64_t loopStart = uint64_t{v.loopStart} << 1;
    const uint64_t end = uint64_t{v.end} << 1;
    if ((v.control & backwardBit) == 0) {
        v.position += v.frequency;
        if (v.position < end) {
            return;
        }
        if ((v.control & loopBit) == 0) {
            v.position = end;
            v.control |= 0x01;
        } else if ((v.control & bidirectionalBit) != 0) {
            // The overshoot is reflected: with the end at 6144, a position of 6200 becomes 6088
            // and the voice turns back. Limiting the overshoot to the end itself keeps the
            // unsigned subtraction from going below zero.
            v.position = end - std::min(v.position - end, end);
            v.control |= backwardBit;
        } else {
            // The overshoot carries into the next pass: with a loop from 2048 to 6144, position
            // 6200 becomes 2104. The remainder covers a frequency longer than the loop, and an
            // empty or reversed loop stays at its start instead of dividing by zero.
            const uint64_t length = end > loopStart ? end - loopStart : 0;
            v.position = length == 0 ? loopStart : loopStart + (v.position - end) % length;
        }
    } else {
        // The position is unsigned, so a step past zero stops at zero instead of wrapping to a
        // huge value.
        v.position = v.position > v.frequency ? v.position - v.frequency : 0;
        if (v.position > loopStart) {
            return;
        }
        if ((v.control & loopBit) == 0) {
            v.position = loopStart;
            v.control |= 0x01;
        } else if ((v.control & bidirectionalBit) != 0) {
            // Reflected as at the end: with the loop start at 2048, a position of 2000 becomes
            // 2096 and the voice goes forward again.
            v.position = loopStart + (loopStart - v.position);
            v.control &= static_cast<uint8_t>(~backwardBit);
        } else {
            const uint64_t length = end > loopStart ? end - loopStart : 0;
            v.position = length == 0 ? end : end - (loopStart - v.position) % length;
        }
    }
}

// Counts a frame of a running ramp and moves the volume when the divider is full: with rate bits
// 6..7 at 2, on every 64th call. The counter moves only while the ramp runs. The callers step
// ramps of stopped voices too, so a volume can change in silence.
void GravisUltrasound::stepRamp(Voice& v) {
    if (!v.ramping() || ++v.rampCounter < rampDivider[v.rampRate >> 6]) {
        return;
    }
    v.rampCounter = 0;
    // The step works on the volume's gain bits: a rate of 3Fh adds 63 << 4 = 1008, or 63 entries
    // of the gain table. Start and end are the high bytes of the bounds, start being the lower one
    // in both directions.
    const int32_t step = int32_t{v.rampRate & 0x3F} << 4;
    const int32_t lower = int32_t{v.rampStart} << 8;
    const int32_t upper = int32_t{v.rampEnd} << 8;
    int32_t volume = v.volume;
    const bool down = (v.volumeControl & backwardBit) != 0;
    volume += down ? -step : step;
    const bool reached = down ? volume <= lower : volume >= upper;
    // At a bound the overshoot is dropped: the ramp stops on the bound, turns round on it, or
    // jumps to the opposite one. All three leave the volume between 0 and FF00h.
    if (reached) {
        if ((v.volumeControl & loopBit) == 0) {
            volume = down ? lower : upper;
            v.volumeControl |= 0x01;
        } else if ((v.volumeControl & bidirectionalBit) != 0) {
            volume = down ? lower : upper;
            v.volumeControl ^= backwardBit;
        } else {
            volume = down ? upper : lower;
        }
    }
    v.volume = static_cast<uint16_t>(std::clamp(volume, 0, 0xFFFF));
}

// The plain form of the mix, frame by frame and voice by voice. Each voice is heard at its present
// position and volume and is stepped afterwards; mixVoice has to keep that order. A muted output
// still moves the voices.
void GravisUltrasound::mixReference(int16_t* out, uint32_t frames) {
    const bool muted = (mixControl_ & 0x02) != 0;
    for (uint32_t f = 0; f < frames; ++f) {
        int32_t left = 0;
        int32_t right = 0;
        for (unsigned i = 0; i < activeVoices_; ++i) {
            Voice& v = voices_[i];
            if (!v.stopped()) {
                const int32_t amplitude = voiceAmplitude(v, gain(v.volume));
                // The shift applies to one voice's product before it is added. Shifting the sum
                // instead would round differently from the other mixing path.
                left += amplitude * panWeight(v.pan, false) >> 8;
                right += amplitude * panWeight(v.pan, true) >> 8;
                stepVoice(v);
            }
            stepRamp(v);
        }
        out[2 * f] = muted ? 0 : static_cast<int16_t>(std::clamp(left, -32768, 32767));
        out[2 * f + 1] = muted ? 0 : static_cast<int16_t>(std::clamp(right, -32768, 32767));
    }
}

// Interpolates linearly between two neighbouring samples and applies the gain. Samples 10 and 20
// at fraction 512 give (10240 + 5120) >> 2 = 3840, which is 15 x 256. The address wraps at the end
// of the DRAM.
int32_t GravisUltrasound::voiceAmplitude(const Voice& v, uint32_t voiceGain) const {
    const uint32_t addressMask = dramMirrorIndex - 1;
    const uint32_t address = static_cast<uint32_t>(v.position >> 10);
    const int32_t fraction = static_cast<int32_t>(v.position & 1023);
    const int32_t s0 = static_cast<int8_t>(dram_[address & addressMask]);
    const int32_t s1 = static_cast<int8_t>(dram_[(address + 1) & addressMask]);
    const int32_t sample = (s0 * 1024 + (s1 - s0) * fraction) >> 2;  // 16-bit scale
    // The gain is unsigned, so a 32-bit product would lose the sign of the sample; 64 bits keep
    // it.
    return static_cast<int32_t>((int64_t{sample} * voiceGain) >> 16);
}

namespace {

// Stands for a count with no bound in sight. Computed position counts are capped one below it.
constexpr uint32_t unlimited = UINT32_MAX;

// How many of the next frames step the position without reaching a loop boundary: those are a
// plain addition (or subtraction) of the frequency.
uint32_t plainSteps(const GravisUltrasound::Voice& v) {
    const uint64_t loopStart = uint64_t{v.loopStart} << 1;
    const uint64_t end = uint64_t{v.end} << 1;
    if ((v.control & backwardBit) == 0) {
        if (v.position >= end) {
            return 0;
        }
        // From position 1000 with the end at 2000 and frequency 300, (2000 - 1 - 1000) / 300 = 3
        // steps reach 1900; the fourth would cross and is left to stepVoice. The - 1 keeps a step
        // that lands exactly on the end out of the count.
        return v.frequency == 0 ? unlimited
                                : static_cast<uint32_t>(std::min<uint64_t>(
                                      (end - 1 - v.position) / v.frequency, unlimited - 1));
    }
    if (v.position <= loopStart) {
        return 0;
    }
    return v.frequency == 0 ? unlimited
                            : static_cast<uint32_t>(std::min<uint64_t>(
                                  (v.position - loopStart - 1) / v.frequency, unlimited - 1));
}

// How many of the next frames leave the volume as it is.
uint32_t quietRampFrames(const GravisUltrasound::Voice& v) {
    if (!v.ramping()) {
        return unlimited;
    }
    const uint32_t divider = rampDivider[v.rampRate >> 6];
    // With divider 8 and the counter at 0, seven frames are quiet and the eighth steps the volume.
    // With divider 1 there are none.
    return v.rampCounter + 1 >= divider ? 0 : divider - 1 - v.rampCounter;
}

// For a ramp that steps on every frame, how many of the next steps stay short of its bound.
uint32_t freeRampSteps(const GravisUltrasound::Voice& v) {
    const int32_t step = int32_t{v.rampRate & 0x3F} << 4;
    const int32_t volume = v.volume;
    if ((v.volumeControl & backwardBit) == 0) {
        const int32_t upper = int32_t{v.rampEnd} << 8;
        if (volume >= upper) {
            return 0;
        }
        // From volume 4096 towards 8192 by 16, 4095 / 16 = 255 steps reach 8176; the next one
        // meets the bound and belongs to stepRamp.
        return step == 0 ? unlimited : static_cast<uint32_t>((upper - 1 - volume) / step);
    }
    const int32_t lower = int32_t{v.rampStart} << 8;
    if (volume <= lower) {
        return 0;
    }
    return step == 0 ? unlimited : static_cast<uint32_t>((volume - lower - 1) / step);
}

}  // namespace

// The frames of a stretch without a loop boundary, in two passes over chunks: first each frame's
// pair of neighbouring samples (one 16-bit load, the DRAM's mirrored last byte making the pair
// at its end) and its gain; then, four or eight frames at a time, the interpolation
// s0 x (1024 - fraction) + s1 x fraction, the gain and the pan weights, exactly as
// voiceAmplitude and the reference's sums compute them.
template <bool Ramp>
void GravisUltrasound::mixStretch(Voice& v, int32_t* sums, uint32_t count, bool backward,
                                  const StretchGain& volume) const {
    // The count must not exceed plainSteps, nor freeRampSteps for a ramp, as no bound is tested
    // here. Only the position is written back to the voice; the caller brings the volume and the
    // ramp counter up to date.
    const uint32_t addressMask = dramMirrorIndex - 1;
    const uint8_t* dram = dram_.get();
    const int32_t leftWeight = panWeight(v.pan, false);
    const int32_t rightWeight = panWeight(v.pan, true);
    // A backward step is the frequency's two's complement: adding it in 64 bits wraps round to a
    // subtraction, so both directions share one loop.
    const uint64_t step = backward ? uint64_t{0} - v.frequency : uint64_t{v.frequency};
    uint64_t position = v.position;
    // A frame takes its gain before the ramp steps, as in the reference.
    int32_t rampVolume = volume.start;
    constexpr uint32_t chunk = 256;
    uint16_t pairs[chunk];
    uint32_t gains[chunk];
    for (uint32_t done = 0; done < count;) {
        const uint32_t frames = std::min(count - done, chunk);
        const uint64_t chunkStart = position;
        // One loop for both: a loop of table lookups alone is vectorised into slow gathers.
        for (uint32_t k = 0; k < frames; ++k) {
            // The low byte of the pair is the sample at the address and the high byte its
            // neighbour. The copy allows odd addresses, and at the last address the second byte is
            // the mirror of byte 0.
            std::memcpy(&pairs[k], dram + (static_cast<uint32_t>(position >> 10) & addressMask), 2);
            position += step;
            if (Ramp) {
                gains[k] = gain(static_cast<uint16_t>(rampVolume));
                rampVolume += volume.step;
            }
        }
        int32_t* out = sums + 2 * done;
        uint32_t k = 0;
#if defined(__SSE2__)
        // Lanes of 16 bits: a sample is -32768..32512, a fraction 0..1023, a pan weight
        // 0..256. A gain (0..65536) multiplies as its low 16 bits taken signed (pmulhw), plus
        // the sample once more where that dropped 65536.
        const __m128i fractionMask = _mm_set1_epi16(1023);
        // Each lane moves eight frames at a time. The lanes may overflow 16 bits, because 65536 is
        // a multiple of 1024 and the ten fraction bits come out the same.
        const __m128i fractionStep = _mm_set1_epi16(static_cast<int16_t>(8 * step));
        const __m128i one = _mm_set1_epi16(1024);
        const __m128i weights = _mm_setr_epi16(
            static_cast<int16_t>(leftWeight), 0, static_cast<int16_t>(rightWeight), 0,
            static_cast<int16_t>(leftWeight), 0, static_cast<int16_t>(rightWeight), 0);
        const __m128i half = _mm_set1_epi32(32767);
        const uint32_t constantGain = gain(static_cast<uint16_t>(volume.start));
        // A gain of 40000 becomes -25536 as a signed word; the high product with it is short by
        // exactly one sample, which the mask adds back. For 65536 the low bits are 0 and the mask
        // alone returns the sample.
        const __m128i constantGainBits = _mm_set1_epi16(static_cast<int16_t>(constantGain));
        const __m128i constantDropped = _mm_set1_epi16(constantGain > 32767 ? -1 : 0);
        __m128i fractions = _mm_setzero_si128();
        {
            alignas(16) int16_t first[8];
            for (int lane = 0; lane < 8; ++lane) {
                first[lane] = static_cast<int16_t>(chunkStart + lane * step);
            }
            fractions = _mm_load_si128(reinterpret_cast<const __m128i*>(first));
        }
        for (; k + 8 <= frames; k += 8) {
            const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + k));
            // The left shift brings the low byte to the top of the lane so that the arithmetic
            // shift back extends its sign. The high byte is there already.
            const __m128i first = _mm_srai_epi16(_mm_slli_epi16(words, 8), 8);
            const __m128i second = _mm_srai_epi16(words, 8);
            const __m128i fraction = _mm_and_si128(fractions, fractionMask);
            const __m128i rest = _mm_sub_epi16(one, fraction);
            fractions = _mm_add_epi16(fractions, fractionStep);
            // The multiply-add forms s0 x (1024 - fraction) + s1 x fraction, the same number as s0
            // x 1024 + (s1 - s0) x fraction in the scalar code. The shift by 2 brings it into 16
            // bits, so the pack that follows does not saturate.
            const __m128i low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(first, second),
                                                              _mm_unpacklo_epi16(rest, fraction)),
                                               2);
            const __m128i high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(first, second),
                                                               _mm_unpackhi_epi16(rest, fraction)),
                                                2);
            const __m128i samples = _mm_packs_epi32(low, high);
            __m128i gainBits = constantGainBits;
            __m128i dropped = constantDropped;
            if (Ramp) {
                const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + k));
                const __m128i high =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(gains + k + 4));
                // The low 16 bits are sign-extended before packing; packed directly, a gain of
                // 40000 would saturate to 32767.
                gainBits = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                                           _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
                dropped = _mm_packs_epi32(_mm_cmpgt_epi32(low, half), _mm_cmpgt_epi32(high, half));
            }
            const __m128i amplitudes =
                _mm_add_epi16(_mm_mulhi_epi16(samples, gainBits), _mm_and_si128(samples, dropped));
            // Each amplitude is repeated four times, so one multiply-add with the weights (left,
            // 0, right, 0) gives its left and right products as 32-bit values. Each of the four
            // parts covers two frames, and every product is shifted before it is added, as in the
            // reference.
            const __m128i doubled[2] = {_mm_unpacklo_epi16(amplitudes, amplitudes),
                                        _mm_unpackhi_epi16(amplitudes, amplitudes)};
            for (int part = 0; part < 4; ++part) {
                const __m128i pair = part % 2 == 0
                                         ? _mm_unpacklo_epi32(doubled[part / 2], doubled[part / 2])
                                         : _mm_unpackhi_epi32(doubled[part / 2], doubled[part / 2]);
                __m128i* at = reinterpret_cast<__m128i*>(out + 2 * k + 4 * part);
                _mm_storeu_si128(at,
                                 _mm_add_epi32(_mm_loadu_si128(at),
                                               _mm_srai_epi32(_mm_madd_epi16(pair, weights), 8)));
            }
        }
#endif
        // Takes the frames left over from the groups of eight, or the whole chunk without SSE2.
        // The fraction is worked out again from the chunk's start, since position is already past
        // the chunk.
        for (; k < frames; ++k) {
            const int32_t s0 = static_cast<int8_t>(pairs[k] & 0xFF);
            const int32_t s1 = static_cast<int8_t>(pairs[k] >> 8);
            const int32_t fraction = static_cast<int32_t>((chunkStart + k * step) & 1023);
            const int32_t sample = (s0 * 1024 + (s1 - s0) * fraction) >> 2;
            const uint32_t frameGain = Ramp ? gains[k] : gain(static_cast<uint16_t>(volume.start));
            const int32_t amplitude = static_cast<int32_t>((int64_t{sample} * frameGain) >> 16);
            out[2 * k] += amplitude * leftWeight >> 8;
            out[2 * k + 1] += amplitude * rightWeight >> 8;
        }
        done += frames;
    }
    v.position = position;
}

// One voice's frames added into `sums` (left, right interleaved): stretches without a loop
// boundary or a ramp step at a constant gain, stretches of a ramp that steps every frame without
// reaching its bound, and every other frame as the reference takes it.
void GravisUltrasound::mixVoice(Voice& v, int32_t* sums, uint32_t frames) {
    const int32_t leftWeight = panWeight(v.pan, false);
    const int32_t rightWeight = panWeight(v.pan, true);
    uint32_t f = 0;
    while (f < frames) {
        // A stopped voice adds nothing, but its ramp runs on. Once both have stopped, nothing in
        // this call can start them again, so the rest of the frames is skipped.
        if (v.stopped()) {
            if (!v.ramping()) {
                return;
            }
            stepRamp(v);
            ++f;
            continue;
        }
        const uint32_t plain = std::min(frames - f, plainSteps(v));
        const uint32_t quiet = std::min(plain, quietRampFrames(v));
        const bool backward = (v.control & backwardBit) != 0;
        if (quiet > 0) {
            mixStretch<false>(v, sums + 2 * f, quiet, backward, StretchGain{v.volume, 0});
            f += quiet;
            if (v.ramping()) {
                // The quiet count ends one short of the divider: at divider 64 with the counter at
                // 10, 53 frames bring it to 63, and the next stepRamp moves the volume.
                v.rampCounter += quiet;
            }
            continue;
        }
        // With a larger divider the volume does not change on every frame, so the frame that steps
        // goes through the single-frame path below.
        const uint32_t ramp = v.ramping() && rampDivider[v.rampRate >> 6] == 1
                                  ? std::min(plain, freeRampSteps(v))
                                  : 0;
        if (ramp > 0) {
            const int32_t step = (v.volumeControl & backwardBit) != 0
                                     ? -(int32_t{v.rampRate & 0x3F} << 4)
                                     : int32_t{v.rampRate & 0x3F} << 4;
            mixStretch<true>(v, sums + 2 * f, ramp, backward, StretchGain{v.volume, step});
            f += ramp;
            // All the steps are taken at once. freeRampSteps kept them short of the bound, so the
            // 16-bit volume cannot wrap.
            v.volume = static_cast<uint16_t>(v.volume + static_cast<int32_t>(ramp) * step);
            v.rampCounter = 0;
            continue;
        }
        // One frame that meets a loop bound or a ramp step: heard first, stepped afterwards. It
        // advances f by one, so the loop moves on even when both stretch counts are zero.
        const int32_t amplitude = voiceAmplitude(v, gain(v.volume));
        sums[2 * f] += amplitude * leftWeight >> 8;
        sums[2 * f + 1] += amplitude * rightWeight >> 8;
        stepVoice(v);
        stepRamp(v);
        ++f;
    }
}

void GravisUltrasound::mix(int16_t* out, uint32_t frames) {
    // Integer sums: the order in which the voices are added does not change them.
    sums_.assign(size_t{frames} * 2, 0);
    for (unsigned i = 0; i < activeVoices_; ++i) {
        mixVoice(voices_[i], sums_.data(), frames);
    }
    // Tested after the voices are mixed, so that positions and ramps keep moving while the output
    // is muted.
    if ((mixControl_ & 0x02) != 0) {
        std::fill_n(out, size_t{frames} * 2, int16_t{0});  // muted
        return;
    }
    uint32_t k = 0;
#if defined(__SSE2__)
    // packs saturates to 16 bits: the clamp.
    for (; k + 8 <= 2 * frames; k += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums_.data() + k));
        const __m128i high =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums_.data() + k + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(low, high));
    }
#endif
    for (; k < 2 * frames; ++k) {
        out[k] = static_cast<int16_t>(std::clamp(sums_[k], -32768, 32767));
    }
}

// Frame f lies f x voices x 10^9 / outputClock after the base, rounded down. The product needs 128
// bits: with 14 voices it would pass 64 bits after about 1.3 billion frames.
uint64_t GravisUltrasound::frameTimeNs(uint64_t frame) const {
    return frameBaseNs_ + static_cast<uint64_t>(static_cast<unsigned __int128>(frame) *
                                                activeVoices_ * 1'000'000'000 / outputClock);
}

// Starts the frame count again from now. The due frames must have been mixed before, since those
// not yet counted are dropped, and held silence with them, as its times were relative to the old
// base. The next due time and the event are then worked out from the new base.
void GravisUltrasound::rebase() {
    frameBaseNs_ = machine_.now();
    framesSinceBase_ = 0;
    heldSilentFrames_ = 0;
    nextFrameDueNs_ = nextFrameDue();
    scheduleNext();
}

// The first time at which frame framesSinceBase_ + 1 is due: frame f is due once
// (now - base) x outputClock >= f x activeVoices x 10^9.
uint64_t GravisUltrasound::nextFrameDue() const {
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(framesSinceBase_ + 1) * activeVoices_ * 1'000'000'000;
    // Rounded up, unlike frameTimeNs: a frame exactly due 22675.7 ns after the base is not
    // complete at 22675, only at 22676.
    return frameBaseNs_ + static_cast<uint64_t>((scaled + outputClock - 1) / outputClock);
}

void GravisUltrasound::mixDueFrames() {
    const uint64_t now = machine_.now();
    // The total is worked out from the base each time, not added up call by call, so rounding does
    // not build up. What is already produced is then taken off.
    const uint64_t due =
        static_cast<uint64_t>(static_cast<unsigned __int128>(now - frameBaseNs_) * outputClock /
                              (uint64_t{activeVoices_} * 1'000'000'000));
    if (due <= framesSinceBase_) {
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(due - framesSinceBase_);
    pending_.resize(size_t{frames} * 2);
    mix(pending_.data(), frames);
    const AudioFormat format{outputClock / activeVoices_, 2, 16};
    if (!(announced_ == format)) {
        // Until something sounds at a new rate, the silence is only counted: the chip's reset
        // and the 32-voice rate around it then leave no stream of their own.
        if (std::all_of(pending_.begin(), pending_.end(), [](int16_t v) { return v == 0; })) {
            // The counters move on although nothing is written, so the frames after the silence
            // keep their true times.
            heldSilentFrames_ += frames;
            framesSinceBase_ = due;
            framesProduced_ += frames;
            nextFrameDueNs_ = nextFrameDue();
            return;
        }
        machine_.audio().setFormat(format);
        announced_ = format;
        static constexpr uint32_t silenceChunk = 4096;
        static const std::vector<int16_t> silence(size_t{silenceChunk} * 2, 0);
        // The held silence goes out first, stamped from its own first frame. With 10000 frames
        // produced and all of them held, the writes start at frames 1, 4097 and 8193, the last
        // with 1808 frames.
        while (heldSilentFrames_ > 0) {
            const uint64_t count = std::min<uint64_t>(heldSilentFrames_, silenceChunk);
            machine_.audio().write(silence.data(), count * 2 * sizeof(int16_t),
                                   frameTimeNs(framesSinceBase_ + 1 - heldSilentFrames_));
            heldSilentFrames_ -= count;
        }
    }
    // Frames are numbered from 1, so this block begins one after those already produced. The count
    // is raised only after the write, because the time stamp needs the old one.
    machine_.audio().write(pending_.data(), pending_.size() * sizeof(int16_t),
                           frameTimeNs(framesSinceBase_ + 1));
    framesSinceBase_ = due;
    framesProduced_ += frames;
    nextFrameDueNs_ = nextFrameDue();
}

// Keeps at most one event pending: an earlier one is cancelled before another is set, and none is
// set while the output is off.
void GravisUltrasound::scheduleNext() {
    if (event_ != 0) {
        machine_.cancel(event_);
        event_ = 0;
    }
    if (!outputEnabled()) {
        return;
    }
    // The event makes sound come out even when the program leaves the registers alone. Its time is
    // rounded down, so the last frame may not be due yet and is then left to the next catch-up.
    event_ = machine_.schedule(frameTimeNs(framesSinceBase_ + framesPerEvent), [this] {
        // This event has fired, so its number is cleared before scheduleNext could try to cancel
        // it.
        event_ = 0;
        catchUp();
        scheduleNext();
    });
}

}  // namespace platform
