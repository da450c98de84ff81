// initMusic: the module turned into the player's working state, the samples into the device's
// memory, the period and modulation tables and the synthesised waveform bank.
#include "music/init_music.h"

#include <cstring>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "music/module_format.h"
#include "music/music_state.h"
#include "music/sound_driver.h"
#include "platform/dos.h"

using module_format::readLe16;
using module_format::readLe32;

namespace {

// Octave 0 of the period table.
constexpr uint32_t octaveZeroPeriods[12] = {27392, 25856, 24384, 23040, 21696, 20480,
                                            19328, 18240, 17216, 16256, 15360, 14512};

// round(255 x sin(k x pi / 32)) for the first half of the sine's period.
constexpr int16_t sineHalf[32] = {0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                  225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                  212, 197, 180, 162, 142, 120, 98,  74,  50,  25};

// The amplitudes (16.16) of the partials 16 j, j = 0..34, only while the bank is built.
constexpr uint32_t partialCount = 35;
uint32_t partialAmplitudes[partialCount];

// Pattern offsets in the module of the order entries seen so far, to find repeats.
uint32_t moduleOffsets[orderTableCapacity];

constexpr char progressMark = 0x0E;

void writeSilentBlock() {
    if (musicRegions.useSoundBlaster) {
        std::memset(musicRegions.sampleRegion + silentBlockAddress, 0, silentBlockLength);
        return;
    }
    for (uint32_t i = 0; i < silentBlockLength; ++i) {
        soundDriver->gusPokeDram(silentBlockAddress + i, 0);
    }
}

void resetChannels(const uint8_t* module) {
    std::memset(channelStates, 0, sizeof channelStates);
    std::memset(&sinkChannel, 0, sizeof sinkChannel);
    for (ChannelState& channel : channelStates) {
        channel.volume = notPlayedVolume;
        channel.pan = 0xFF;
        channel.triggerTick = noTriggerTick;
    }
    for (uint32_t i = 0; i < module_format::channelMapEntries; ++i) {
        const uint16_t entry = readLe16(module + module_format::channelMapOffset + 2 * i);
        const uint8_t record = static_cast<uint8_t>(entry >> 8);
        if (record == module_format::unplayedChannel) {
            channelMap[i] = &sinkChannel;
        } else {
            channelMap[i] = &channelStates[record & 31];
            channelMap[i]->pan = static_cast<uint8_t>(entry);
        }
    }
}

void loadInstruments(const uint8_t* module) {
    for (InstrumentSlot& slot : instrumentSlots) {
        slot = {silentBlockAddress << module_format::positionShift,
                silentBlockAddress << module_format::positionShift,
                ((silentBlockAddress + 1) << module_format::positionShift) - 1,
                0,
                0,
                0};
    }
    const uint32_t count = module[module_format::instrumentCountOffset];
    for (uint32_t i = 0; i < count && i < instrumentSlotCount; ++i) {
        const uint8_t* record =
            module + module_format::instrumentsOffset + module_format::instrumentRecordSize * i;
        InstrumentSlot& slot = instrumentSlots[i];
        slot.start = readLe32(record + module_format::instrumentStart);
        slot.loopStart = readLe32(record + module_format::instrumentLoopStart);
        slot.end = readLe32(record + module_format::instrumentEnd);
        slot.pitchFactor = readLe32(record + module_format::instrumentPitchFactor);
        const uint8_t flags = record[module_format::instrumentFlags];
        slot.looped = (flags & module_format::loopedFlag) ? 1 : 0;
        slot.volume = flags & 0x7F;

        const uint32_t length = readLe16(record + module_format::instrumentLength);
        if (length == 0) {
            continue;
        }
        const uint8_t* data = module + readLe32(record + module_format::instrumentDataOffset);
        const uint32_t address = slot.start >> module_format::positionShift;
        if (musicRegions.useSoundBlaster) {
            soundDriver->sbStoreSample(data, address, length);
        } else {
            soundDriver->gusUploadSample(data, address, length);
        }
    }
}

void copyPatterns(const uint8_t* module) {
    const uint32_t count = module[module_format::orderCountOffset];
    const uint8_t* list =
        module + module_format::orderListOffset(module[module_format::instrumentCountOffset]);
    uint32_t freeOffset = 0;
    orderTable.count = count;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t offset = readLe32(list + 4 * k);
        moduleOffsets[k] = offset;
        if (offset == module_format::skipMarker || offset == module_format::endMarker) {
            orderTable.entries[k] = offset;
            continue;
        }
        uint32_t earlier = 0;
        while (earlier < k && moduleOffsets[earlier] != offset) {
            ++earlier;
        }
        if (earlier < k) {
            orderTable.entries[k] = orderTable.entries[earlier];
            continue;
        }
        const uint32_t rowBytes = readLe16(module + offset) - 2u;
        std::memcpy(musicRegions.patternRegion + freeOffset, module + offset + 2, rowBytes);
        orderTable.entries[k] = freeOffset;
        freeOffset += rowBytes;
    }
}

void buildPeriodTable() {
    for (uint32_t octave = 0; octave < 8; ++octave) {
        for (uint32_t semitone = 0; semitone < 12; ++semitone) {
            periodTable[octave * 12 + semitone] = octaveZeroPeriods[semitone] >> octave;
        }
    }
}

void buildModWaveforms() {
    for (int k = 0; k < 64; ++k) {
        modWaveforms[0][k] = static_cast<int16_t>(k < 32 ? sineHalf[k] : -sineHalf[k - 32]);
        modWaveforms[1][k] = static_cast<int16_t>((k - 32) * 8);
        modWaveforms[2][k] = static_cast<int16_t>(k < 32 ? 127 : -127);
    }
    // A byte and word state machine; its entries alternate in sign after the first.
    uint8_t rLo = 0, rHi = 0;
    uint16_t s = 0x3D48, t = 0x8ACE;
    for (int k = 0; k < 64; ++k) {
        const int16_t r = static_cast<int16_t>(static_cast<uint16_t>(rHi << 8 | rLo));
        modWaveforms[3][k] = static_cast<int16_t>(r >> 1);
        rLo = static_cast<uint8_t>(rLo + static_cast<uint8_t>(s));
        rLo ^= static_cast<uint8_t>(t);
        rLo = static_cast<uint8_t>(rLo - static_cast<uint8_t>(t >> 8));
        rLo ^= static_cast<uint8_t>(s >> 8);
        t = static_cast<uint16_t>(t + s);
        s = static_cast<uint16_t>(s ^ (rLo << 8));
        s ^= t;
        s = static_cast<uint16_t>(s + t);
        rHi = static_cast<uint8_t>(~rHi);
    }
}

// A partial's share of a waveform changes from one 16.16 amplitude to another: for each
// sample, the partial's sine scaled by the amplitude (the low 32 bits of the product).
void changePartial(int32_t* sums, uint32_t partial, uint32_t from, uint32_t to) {
    const int32_t* sine = sineTable();
    uint32_t phase = 0;
    const uint32_t step = partial * 16384;
    for (uint32_t n = 0; n < waveformLength; ++n) {
        int32_t e = sine[(phase >> 16) & (sineTableLength - 1)] >> 9;
        e -= e >> 5;
        const uint32_t scaled = static_cast<uint32_t>(e);
        sums[n] +=
            (static_cast<int32_t>(scaled * to) >> 16) - (static_cast<int32_t>(scaled * from) >> 16);
        phase += step;
    }
}

// Waveform 255 holds 31 partials of amplitude 1 + sin(2 pi k / 8) / 2; every eight waveforms
// further down one more partial, from the top, fades out in quarter steps. Each waveform is the
// sum of its partials' shares normalised by their total amplitude; from one waveform to the
// next only the fading partial's share changes.
void buildWaveformBank() {
    const int32_t* sine = sineTable();
    std::memset(partialAmplitudes, 0, sizeof partialAmplitudes);
    int32_t sums[waveformLength] = {};
    uint32_t total = 0;
    for (uint32_t j = 1; j <= 31; ++j) {
        const uint32_t amplitude =
            static_cast<uint32_t>(0x10000 + (sine[(128 * (j - 1)) % sineTableLength] >> 1));
        partialAmplitudes[j] = amplitude;
        changePartial(sums, 16 * j, 0, amplitude);
        total += amplitude;
    }
    int8_t* bank = reinterpret_cast<int8_t*>(musicRegions.module);
    for (uint32_t n = waveformCount; n >= 1; --n) {
        int8_t* out = bank + (n - 1) * waveformLength;
        const int32_t divisor = static_cast<int32_t>(total >> 16) + 1;
        for (uint32_t k = 0; k < waveformLength; ++k) {
            out[k] = static_cast<int8_t>(static_cast<uint8_t>(sums[k] / divisor));
        }
        const uint32_t j = n / 8 + 2;
        uint32_t& amplitude = partialAmplitudes[j];
        const uint32_t faded = amplitude > 0x4000 ? amplitude - 0x4000 : 0;
        changePartial(sums, 16 * j, amplitude, faded);
        total -= amplitude - faded;
        amplitude = faded;
        if (n % 32 == 0) {
            platform::dosPrintCharacter(progressMark);
        }
    }
}

}  // namespace

uint32_t copyModuleItem(const uint8_t* item, uint32_t itemSize, uint8_t* to) {
    if (itemSize < module_format::titleRecordSize) {
        return 0;
    }
    uint32_t length = readLe32(item + module_format::titleLength);
    const uint32_t available = itemSize - module_format::titleRecordSize;
    length = length < available ? length : available;
    length = length < region::musicRegionSize ? length : region::musicRegionSize;
    std::memcpy(to, item + module_format::titleRecordSize, length);
    return length;
}

uint8_t initMusic(uint8_t* module, uint8_t* patternRegion, uint8_t* sampleRegion,
                  uint32_t dmaLinear, uint32_t dmaPhysical, uint8_t useSoundBlaster) {
    musicRegions.module = module;
    musicRegions.patternRegion = patternRegion;
    musicRegions.sampleRegion = sampleRegion;
    musicRegions.dmaLinear = dmaLinear;
    musicRegions.dmaPhysical = dmaPhysical;
    musicRegions.useSoundBlaster = useSoundBlaster ? 1 : 0;
    musicRegions.loaded = 0;
    musicRegions.clockTempo = module[module_format::initialTempoOffset];
    if (sampleMemoryBanks < module[module_format::requiredBanksOffset]) {
        return 1;
    }
    writeSilentBlock();

    // Everything but the master volume, which the caller set before; no timer hook yet.
    const uint16_t masterVolume = sequencer.masterVolume;
    std::memset(&sequencer, 0, sizeof sequencer);
    sequencer.masterVolume = masterVolume;
    sequencer.channelCount = module[module_format::channelCountOffset];
    sequencer.tempo = module[module_format::initialTempoOffset];
    sequencer.speed = module[module_format::initialSpeedOffset];
    sequencer.globalVolume = module[module_format::initialGlobalVolumeOffset];
    sequencer.panEnabled = module[module_format::fixedPanningOffset] == 0 ? 1 : 0;

    resetChannels(module);
    loadInstruments(module);
    copyPatterns(module);
    buildPeriodTable();

    sequencer.vibratoWaveform = modWaveforms[0];
    sequencer.tremoloWaveform = modWaveforms[0];
    sequencer.orderCursor = beforeFirstOrder;
    sequencer.speedCounter = 1;
    sequencer.rowInPattern = 63;
    sequencer.interruptCountdown = 1;
    sequencer.tempoChanged = 0;
    sequencer.patternDelay = -1;
    buildModWaveforms();

    if (musicRegions.useSoundBlaster) {
        soundDriver->sbLinearVolumes();
    } else {
        std::memcpy(volumeTable, gusVolumeTable, sizeof volumeTable);
        soundDriver->gusStartVoices();
    }
    buildWaveformBank();
    musicRegions.loaded = 1;
    return 0;
}

const int8_t* waveformBank() {
    return reinterpret_cast<const int8_t*>(musicRegions.module);
}
