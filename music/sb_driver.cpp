// The SoundBlaster driver and the software mixer.
#include "music/sb_driver.h"

#include <cstring>

#include "hardware/dma8237.h"
#include "hardware/dsp.h"
#include "hardware/pic.h"
#include "hardware/pit.h"
#include "music/delta_code.h"
#include "music/music_state.h"
#include "music/sequencer.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "pmi/services.h"

uint16_t samplesPerTick;
uint16_t samplesToTick;
uint32_t sbMusicTicks;

namespace {

namespace dsp = hardware::dsp;
namespace dma = hardware::dma8237;
namespace pic = hardware::pic;
namespace pit = hardware::pit;

uint16_t resetPort;
uint16_t readDataPort;
uint16_t writePort;
uint16_t readStatusPort;
uint8_t cardVector;
uint8_t masterMask;  // the mask bit of the card's line on the master, or 0
uint8_t slaveMask;   // the same on the slave, or 0

pmi::InterruptHandler keptTimerHandler;
pmi::InterruptHandler keptCardHandler;
bool handlersInstalled = false;  // sbStop restores only what sbStart replaced

constexpr uint16_t sampleRegionMask = 0xFFFF;  // the 64 KB sample region

// Channel 0, low then high byte, rate generator, binary.
constexpr uint8_t standardTimerControl =
    pit::ControlWord{0, pit::Access::lowThenHigh, pit::rateGeneratorMode, false}.encode();
static_assert(standardTimerControl == 0x34);
// The DMA channel's transfer: single, incrementing, auto-initialised, memory to the card.
constexpr dma::ModeWord playbackMode{
    .transfer = dma::Transfer::read, .autoInit = true, .mode = dma::Mode::single};

// Waits until a status port shows its bit 7 as wanted; false after pollLimit reads.
bool pollStatus(uint16_t port, bool set) {
    for (uint32_t i = 0; i < sb::pollLimit; ++i) {
        if (((platform::inPort8(port) & dsp::statusBit) != 0) == set) {
            return true;
        }
    }
    return false;
}

// A command or data byte once the DSP is ready. A DSP that stays busy gets the byte anyway, so
// a stuck card costs time but never hangs the interrupt.
void dspWrite(uint8_t value) {
    pollStatus(writePort, false);
    platform::outPort8(writePort, value);
}

void startBlock() {
    dspWrite(dsp::singleCycleOutput8);
    dspWrite(static_cast<uint8_t>(sb::blockLength - 1));
    dspWrite(static_cast<uint8_t>((sb::blockLength - 1) >> 8));
}

// The block the mixer fills, copied whole into the DMA buffer in low memory.
uint8_t mixedBlock[sb::blockLength];

// The notes that start on this tick begin at once; changed periods get a fresh step.
void startNotes() {
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        ChannelState& channel = channelStates[i];
        if (noteStartsThisTick(channel)) {
            channel.mixActive = 0;
            uint32_t start;
            if (channel.sampleStart < channel.sampleEnd) {
                start = channel.sampleStart;
            } else if (channel.looped) {
                start = channel.loopStart;
            } else {
                continue;
            }
            channel.mixPosition = start;
            channel.mixActive = 1;
            channel.mixStep = channel.pitchFactor / channel.period;
        } else if (channel.periodChanged == 1) {
            channel.mixStep = channel.pitchFactor / channel.period;
        }
    }
}

void musicTickInSamples() {
    ++sbMusicTicks;
    advanceSequencer();
    if (sequencer.tempoChanged == 1) {
        sequencer.tempoChanged = 0;
        sbSetTempo(sequencer.tempo);
    }
    startNotes();
}

}  // namespace

namespace {

// One channel's next `count` samples added into sums. It steps before it reads and reads
// before it tests its end.
void mixChannel(ChannelState& channel, int32_t* sums, uint32_t count) {
    const int8_t* samples = reinterpret_cast<const int8_t*>(musicRegions.sampleRegion);
    const int32_t volume = channel.outputVolume;
    const uint32_t step = channel.mixStep;
    uint32_t p = channel.mixPosition;
    for (uint32_t k = 0; k < count; ++k) {
        p += step;
        sums[k] += samples[(p >> 9) & sampleRegionMask] * volume;
        if (p >= channel.sampleEnd) {
            channel.mixActive = channel.looped;
            p = p - channel.sampleEnd + channel.loopStart;
            if (channel.mixActive != 1) {
                break;
            }
        }
    }
    channel.mixPosition = p;
}

}  // namespace

// Channel by channel: the sums are integers, so their order does not change them.
void sbMixSamples(uint8_t* out, uint32_t count) {
    int32_t sums[sb::blockLength];
    std::memset(sums, 0, count * sizeof sums[0]);
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        if (channelStates[i].mixActive == 1) {
            mixChannel(channelStates[i], sums, count);
        }
    }
    const int32_t divisor = static_cast<int32_t>(sequencer.channelCount * 64);
    for (uint32_t k = 0; k < count; ++k) {
        out[k] = static_cast<uint8_t>(sums[k] / divisor + 0x80);
    }
}

namespace {

// The next block into the DMA buffer. Nothing in between reaches a port, so the card sees the
// block whole, as it would the mixer's own stores.
void fillBlock() {
    if (musicRegions.loaded != 1) {
        platform::fillLowMemory(musicRegions.dmaLinear, sb::silence, sb::blockLength);
        return;
    }
    // The stretches between music ticks, each mixed at once.
    for (uint32_t i = 0; i < sb::blockLength;) {
        if (--samplesToTick == 0) {
            samplesToTick = samplesPerTick;
            musicTickInSamples();
        }
        const uint32_t stretch =
            samplesToTick < sb::blockLength - i ? samplesToTick : sb::blockLength - i;
        sbMixSamples(mixedBlock + i, stretch);
        i += stretch;
        samplesToTick = static_cast<uint16_t>(samplesToTick - (stretch - 1));
    }
    platform::copyToLowMemory(musicRegions.dmaLinear, mixedBlock, sb::blockLength);
}

}  // namespace

void sbConfigure() {
    resetPort = static_cast<uint16_t>(sbPort + dsp::resetPort);
    readDataPort = static_cast<uint16_t>(sbPort + dsp::readDataPort);
    writePort = static_cast<uint16_t>(sbPort + dsp::writePort);
    readStatusPort = static_cast<uint16_t>(sbPort + dsp::readStatusPort);
    cardVector = static_cast<uint8_t>(pmi::masterIrqVector + sbIrq);
    masterMask = pic::onSlave(sbIrq) ? 0 : pic::maskBit(sbIrq);
    slaveMask = pic::onSlave(sbIrq) ? pic::maskBit(sbIrq) : 0;
    sampleMemoryBanks = 4;
}

bool sbReset() {
    platform::outPort8(resetPort, 1);
    for (int i = 0; i < 8; ++i) {
        platform::inPort8(resetPort);
    }
    platform::outPort8(resetPort, 0);
    if (!pollStatus(readStatusPort, true)) {
        return false;
    }
    for (uint32_t i = 0; i < sb::pollLimit; ++i) {
        if (platform::inPort8(readDataPort) == dsp::resetAnswer) {
            return true;
        }
    }
    return false;
}

void sbStoreSample(const uint8_t* data, uint32_t address, uint32_t length) {
    uint8_t* region = musicRegions.sampleRegion;
    decodeDeltaSamples(data, length, [region, address](uint32_t i, uint8_t value) {
        region[(address + i) & sampleRegionMask] = value;
    });
}

void sbLinearVolumes() {
    for (uint32_t i = 0; i < 64; ++i) {
        volumeTable[i] = static_cast<uint8_t>(i);
    }
}

void sbSetTempo(uint8_t tempo) {
    // A module header may hold tempo 0; it runs as tempo 1, as the timer does.
    samplesPerTick = static_cast<uint16_t>(sb::samplesPerTickNumerator / (tempo != 0 ? tempo : 1));
    samplesToTick = samplesPerTick;
}

void sbStart() {
    const bool interrupts = platform::interruptsEnabled();
    platform::disableInterrupts();

    keptTimerHandler = pmi::getVector(pmi::masterIrqVector);
    pmi::setVector(pmi::masterIrqVector, sbTimerInterrupt);
    setTimerRate(sequencer.tempo);
    keptCardHandler = pmi::getVector(cardVector);
    pmi::setVector(cardVector, sbInterrupt);
    handlersInstalled = true;

    platform::outPort8(pic::masterDataPort,
                       platform::inPort8(pic::masterDataPort) & static_cast<uint8_t>(~masterMask));
    platform::outPort8(pic::slaveDataPort,
                       platform::inPort8(pic::slaveDataPort) & static_cast<uint8_t>(~slaveMask));

    platform::fillLowMemory(musicRegions.dmaLinear, sb::silence, sb::blockLength);

    const uint8_t channel = static_cast<uint8_t>(sbDma);
    const uint32_t physical = musicRegions.dmaPhysical;
    const uint16_t addressPort = dma::addressPort(channel);
    const uint16_t countPort = dma::countPort(channel);
    platform::outPort8(dma::singleMaskPort, dma::SingleMask{channel, true}.encode());
    platform::outPort8(dma::clearFlipFlopPort, 0);
    platform::outPort8(dma::pagePorts[channel], static_cast<uint8_t>(physical >> 16));
    platform::outPort8(addressPort, static_cast<uint8_t>(physical));
    platform::outPort8(addressPort, static_cast<uint8_t>(physical >> 8));
    platform::outPort8(countPort, static_cast<uint8_t>(sb::blockLength - 1));
    platform::outPort8(countPort, static_cast<uint8_t>((sb::blockLength - 1) >> 8));
    dma::ModeWord mode = playbackMode;
    mode.channel = channel;
    platform::outPort8(dma::modePort, mode.encode());
    platform::outPort8(dma::singleMaskPort, dma::SingleMask{channel, false}.encode());

    dspWrite(dsp::setTimeConstant);
    dspWrite(dsp::timeConstant(sb::sampleRateHz));
    startBlock();
    dspWrite(dsp::speakerOn);

    sbSetTempo(sequencer.tempo);
    samplesToTick = 1;
    sbInterrupt();

    if (interrupts) {
        platform::enableInterrupts();
    }
}

void sbInterrupt() {
    platform::inPort8(readStatusPort);
    platform::outPort8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
    if (slaveMask != 0) {
        platform::outPort8(pic::slaveCommandPort, pic::nonSpecificEndOfInterrupt);
    }
    startBlock();
    fillBlock();
}

void sbTimerInterrupt() {
    runTimerHook();
    platform::outPort8(pic::masterCommandPort, pic::nonSpecificEndOfInterrupt);
}

void sbStop() {
    const bool interrupts = platform::interruptsEnabled();
    platform::disableInterrupts();

    if (handlersInstalled) {
        pmi::setVector(pmi::masterIrqVector, keptTimerHandler);
        pmi::setVector(cardVector, keptCardHandler);
        handlersInstalled = false;
    }

    platform::outPort8(dma::singleMaskPort,
                       dma::SingleMask{static_cast<uint8_t>(sbDma), true}.encode());
    platform::outPort8(dma::clearFlipFlopPort, 0);

    platform::outPort8(pic::masterDataPort, platform::inPort8(pic::masterDataPort) | masterMask);
    platform::outPort8(pic::slaveDataPort, platform::inPort8(pic::slaveDataPort) | slaveMask);

    // The timer back at its power-on rate.
    platform::outPort8(pit::controlPort, standardTimerControl);
    platform::outPort8(pit::channel0Port, 0);
    platform::outPort8(pit::channel0Port, 0);

    dspWrite(dsp::haltDma);
    dspWrite(dsp::speakerOff);

    if (interrupts) {
        platform::enableInterrupts();
    }
}

const SoundDriver sbDriver = {
    .gusInit = nullptr,
    .gusPokeDram = nullptr,
    .gusUploadSample = nullptr,
    .gusStartVoices = nullptr,
    .gusSilenceVoice = nullptr,
    .gusUpdateVoices = nullptr,
    .sbStoreSample = sbStoreSample,
    .sbLinearVolumes = sbLinearVolumes,
    .sbStart = sbStart,
    .sbStop = sbStop,
};
