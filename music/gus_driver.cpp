// The Gravis UltraSound driver, port by port.
#include "music/gus_driver.h"

#include "hardware/gf1.h"
#include "music/delta_code.h"
#include "music/music_state.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"
#include "platform/ports.h"

namespace {

namespace gf1 = hardware::gf1;

// The mix control values (the output always on): the IRQ and DMA latches, the line input.
constexpr uint8_t latchesOff = gf1::MixControl{}.encode();
constexpr uint8_t lineInputOff = gf1::MixControl{.lineInputOff = true, .latchesOn = true}.encode();
constexpr uint8_t lineInputOn = gf1::MixControl{.latchesOn = true}.encode();

uint16_t mixControlPort;
uint16_t interruptStatusPort;
uint16_t voiceSelectPort;
uint16_t registerSelectPort;
uint16_t dataLowPort;
uint16_t dataHighPort;
uint16_t dramDataPort;

void derivePorts() {
    const auto at = [](uint16_t offset) { return static_cast<uint16_t>(gusPort + offset); };
    mixControlPort = at(gf1::mixControlPort);
    interruptStatusPort = at(gf1::interruptStatusPort);
    voiceSelectPort = at(gf1::voiceSelectPort);
    registerSelectPort = at(gf1::registerSelectPort);
    dataLowPort = at(gf1::dataLowPort);
    dataHighPort = at(gf1::dataHighPort);
    dramDataPort = at(gf1::dramDataPort);
}

void write8(uint8_t reg, uint8_t value) {
    platform::outPort8(registerSelectPort, reg);
    platform::outPort8(dataHighPort, value);
}

void write16(uint8_t reg, uint16_t value) {
    platform::outPort8(registerSelectPort, reg);
    platform::outPort16(dataLowPort, value);
}

uint8_t read8(uint8_t reg) {
    platform::outPort8(registerSelectPort, reg);
    return platform::inPort8(dataHighPort);
}

// A sample-memory position (address x 512): high word and low word to their registers.
void writePosition(uint8_t highRegister, uint32_t position) {
    write16(highRegister, static_cast<uint16_t>(position >> 16));
    write16(static_cast<uint8_t>(highRegister + 1), static_cast<uint16_t>(position));
}

void selectVoice(uint32_t voice) {
    platform::outPort8(voiceSelectPort, static_cast<uint8_t>(voice));
}

void clearPendingInterrupts() {
    read8(gf1::dmaControl);
    read8(gf1::samplingControl);
    read8(gf1::interruptSource);
}

// Ramps the selected voice's volume from where it is to target (upper 8 bits).
void rampSelectedVoiceTo(uint8_t target) {
    write8(gf1::volumeControl, gf1::stopRamp);
    platform::outPort8(registerSelectPort, gf1::currentVolume);
    platform::outPort8(dataLowPort, 0);
    const uint8_t current = read8(gf1::readBack | gf1::currentVolume);
    if (target == current) {
        return;
    }
    const bool up = target > current;
    write8(gf1::rampStart, up ? current : target);
    write8(gf1::rampEnd, up ? target : current);
    write8(gf1::rampRate, gf1::fastestRamp);
    write8(gf1::volumeControl, up ? gf1::rampUp : gf1::rampDown);
}

uint16_t frequencyValue(const ChannelState& channel) {
    return static_cast<uint16_t>(channel.pitchFactor / channel.period);
}

// The second step of a note start: the fresh sample plays from its start.
void startNote(ChannelState& channel) {
    channel.periodChanged = 0;
    write8(gf1::voiceControl, gf1::stopVoice);
    gusDelay();
    write16(gf1::frequencyControl, frequencyValue(channel));
    writePosition(gf1::positionHigh, channel.sampleStart);
    gusDelay();
    writePosition(gf1::loopStartHigh, channel.loopStart);
    writePosition(gf1::endHigh, channel.sampleEnd);
    write8(gf1::voiceControl, gf1::stopVoice);
    write8(gf1::voiceControl, channel.looped ? gf1::playLooped : gf1::playOnce);
    gusDelay();
}

}  // namespace

void gusDelay() {
    for (int i = 0; i < 7; ++i) {
        platform::inPort8(gf1::delayPort);
    }
}

void gusPokeDram(uint32_t address, uint8_t value) {
    write16(gf1::dramAddressLow, static_cast<uint16_t>(address));
    write8(gf1::dramAddressHigh, static_cast<uint8_t>(address >> 16));
    platform::outPort8(dramDataPort, value);
}

uint8_t gusPeekDram(uint32_t address) {
    write16(gf1::dramAddressLow, static_cast<uint16_t>(address));
    write8(gf1::dramAddressHigh, static_cast<uint8_t>(address >> 16));
    return platform::inPort8(dramDataPort);
}

void gusDetect() {
    derivePorts();
    sampleMemoryBanks = 1;
    for (uint32_t bank = 1; bank <= 3; ++bank) {
        const uint32_t address = bank * gf1::dramBankBytes;
        gusPokeDram(address, 0x11);
        gusPokeDram(address + 1, 0x22);
        const uint8_t first = gusPeekDram(address);
        const uint8_t second = gusPeekDram(address + 1);
        if (first == 0x11 && second == 0x22) {
            ++sampleMemoryBanks;
        }
    }
}

void gusInit() {
    platform::outPort8(mixControlPort, latchesOff);
    platform::outPort8(mixControlPort, lineInputOff);
    platform::outPort8(mixControlPort, lineInputOn);

    write8(gf1::reset, gf1::holdInReset);
    gusDelay();
    gusDelay();
    write8(gf1::reset, gf1::runWithoutOutput);
    gusDelay();
    gusDelay();

    write8(gf1::dmaControl, 0);
    write8(gf1::timerControl, 0);
    write8(gf1::samplingControl, 0);
    write8(gf1::activeVoices, gf1::activeVoicesValue(gf1::voiceCount));

    platform::inPort8(interruptStatusPort);
    clearPendingInterrupts();

    for (uint32_t voice = gf1::voiceCount; voice-- > 0;) {
        selectVoice(voice);
        write16(gf1::currentVolume, 0);
        write8(gf1::voiceControl, gf1::stopVoice);
        gusDelay();
        write8(gf1::voiceControl, gf1::stopVoice);
        write8(gf1::pan, gf1::centrePan);
        write8(gf1::volumeControl, gf1::stopRamp);
        write8(gf1::rampRate, gf1::fastestRamp);
    }

    clearPendingInterrupts();
    write8(gf1::reset, gf1::runWithOutput);

    // Writes the driver has always made, to ports that hold no GF1 register.
    const auto at = [](uint16_t offset) { return static_cast<uint16_t>(gusPort + offset); };
    platform::outPort8(at(0x12), 5);
    platform::outPort8(at(0x03), 8);
    platform::outPort8(at(0x0E), 0);
    platform::outPort8(at(0x12), 0);
    platform::outPort8(mixControlPort, lineInputOff);
}

void gusUploadSample(const uint8_t* data, uint32_t address, uint32_t length) {
    decodeDeltaSamples(data, length,
                       [address](uint32_t i, uint8_t value) { gusPokeDram(address + i, value); });
}

void gusStartVoices() {
    platform::outPort8(mixControlPort, lineInputOff);
    gusDelay();
    platform::outPort8(mixControlPort, lineInputOff);
    gusDelay();
    write8(gf1::reset, gf1::runWithoutOutput);
    gusDelay();
    write8(gf1::reset, gf1::runWithOutput);
    gusDelay();

    const uint32_t channels = sequencer.channelCount;
    const uint32_t active =
        channels > gf1::minimumActiveVoices ? channels : gf1::minimumActiveVoices;
    write8(gf1::activeVoices, gf1::activeVoicesValue(active));

    for (uint32_t voice = 0; voice < channels; ++voice) {
        selectVoice(voice);
        write8(gf1::voiceControl, gf1::stopVoice);
        gusDelay();
        write8(gf1::voiceControl, gf1::stopVoice);
        gusDelay();
        gusSilenceVoice(voice);
    }
}

void gusSilenceVoice(uint32_t voice) {
    selectVoice(voice);
    rampSelectedVoiceTo(gusNearSilentVolume);
}

uint32_t gusVoiceUpdates;

void gusUpdateVoices() {
    ++gusVoiceUpdates;
    for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
        ChannelState& channel = channelStates[i];
        if (channel.volume == notPlayedVolume) {
            continue;
        }
        selectVoice(i);
        write8(gf1::pan, channel.pan);
        if (noteStartsThisTick(channel)) {
            startNote(channel);
        }
        rampSelectedVoiceTo(channel.outputVolume);
        if (channel.periodChanged == 1) {
            channel.periodChanged = 0;
            write16(gf1::frequencyControl, frequencyValue(channel));
        }
    }
}

const SoundDriver gusDriver = {
    .gusInit = gusInit,
    .gusPokeDram = gusPokeDram,
    .gusUploadSample = gusUploadSample,
    .gusStartVoices = gusStartVoices,
    .gusSilenceVoice = gusSilenceVoice,
    .gusUpdateVoices = gusUpdateVoices,
    .sbStoreSample = nullptr,
    .sbLinearVolumes = nullptr,
    .sbStart = nullptr,
    .sbStop = nullptr,
};
