// music-trace and the music tables of dump-tables: the embedded module loaded by the show's own
// initMusic (on the Gravis path, with a driver that only keeps the card's memory) and played
// tick by tick.
#include "tools/introtool/music_tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/sine_table.h"
#include "data/embedded.h"
#include "intro/timeline.h"
#include "music/init_music.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_driver.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/common/quiet_sound_driver.h"
#include "tools/modulec/modulec.h"

namespace introtool {
namespace {

// Plays a module through the show's own loader and sequencer with no real card, then either prints
// the sequencer's state tick by tick or saves the music tables as binary files. Both jobs start by
// creating a LoadedMusic, which points the global flatDataSpace at its own buffer and loads the
// module there, so that object has to stay alive while the music globals are read.
// parseTraceOptions settles the tick count and the module bytes before anything is loaded. The
// waveform bank is written as it is, while the wider values are first split into bytes, lowest
// first.
std::vector<uint8_t> littleEndian(const void* values, size_t count, size_t width) {
    std::vector<uint8_t> bytes(count * width);
    const uint8_t* from = static_cast<const uint8_t*>(values);
    for (size_t i = 0; i < count; ++i) {
        uint64_t value = 0;
        std::memcpy(&value, from + i * width, width);  // the host's order
        for (size_t b = 0; b < width; ++b) {
            bytes[i * width + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    return bytes;
}

// Declared ahead because traceCommand holds a pointer to this function, while its body needs
// traceCommand for usage errors.
int musicTrace(int argc, char** argv);

const tools::Command traceCommand{
    "music-trace", "[--ticks N] [--module ITEM]",
    "prints the sequencer's state after each music tick as one JSON object per line "
    "(default: the whole show, with the embedded module; ITEM: a compiled module item)",
    musicTrace};
// Namespace-scope objects are initialised in the order of their definitions, so the registrar
// stays below the command it takes.
const tools::CommandRegistrar traceRegistrar(traceCommand);

int musicTrace(int argc, char** argv) {
    const TraceOptions options = parseTraceOptions(traceCommand, argc, argv);
    // The object must have a name: a temporary would be destroyed at the end of the statement, and
    // musicTick would run after the data space was switched back.
    const LoadedMusic music(options.module.data(), static_cast<uint32_t>(options.module.size()));
    std::string line;
    for (uint32_t tick = 0; tick < options.ticks; ++tick) {
        // The tick is played before its line is built, so the object with "tick":0 shows the state
        // after the first call.
        musicTick();
        line = "{\"tick\":" + std::to_string(tick) +
               ",\"orderCursor\":" + std::to_string(sequencer.orderCursor) +
               ",\"rowInPattern\":" + std::to_string(sequencer.rowInPattern) +
               ",\"tickInRow\":" + std::to_string(sequencer.tickInRow) +
               ",\"speed\":" + std::to_string(sequencer.speed) +
               ",\"tempo\":" + std::to_string(sequencer.tempo) +
               ",\"globalVolume\":" + std::to_string(sequencer.globalVolume) + ",\"channels\":[";
        // The comma depends on this flag and not on i, because channel 0 may be skipped below.
        bool first = true;
        for (uint32_t i = 0; i < sequencer.channelCount; ++i) {
            const ChannelState& c = channelStates[i];
            // Channels still at notPlayedVolume are left out, so the array can be empty or have
            // gaps; the "channel" field tells which one an entry belongs to.
            if (c.volume == notPlayedVolume) {
                continue;
            }
            line += std::string(first ? "" : ",") + "{\"channel\":" + std::to_string(i) +
                    ",\"note\":" + std::to_string(c.note) +
                    ",\"period\":" + std::to_string(c.period) +
                    ",\"basePeriod\":" + std::to_string(c.basePeriod) +
                    ",\"volume\":" + std::to_string(c.volume) +
                    ",\"outputVolume\":" + std::to_string(c.outputVolume) +
                    ",\"effect\":" + std::to_string(c.effect) +
                    ",\"param\":" + std::to_string(c.param) +
                    ",\"triggerTick\":" + std::to_string(c.triggerTick) +
                    ",\"synthWave\":" + std::to_string(c.synthWave) +
                    ",\"synthStretch\":" + std::to_string(c.synthStretch) +
                    ",\"synthGain\":" + std::to_string(c.synthGain) + "}";
            first = false;
        }
        line += "]}\n";
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

}  // namespace

// Fills in both defaults first and lets the options overwrite them, so the result is complete even
// with no options.
TraceOptions parseTraceOptions(const tools::Command& command, int argc, char** argv) {
    const uint8_t* embedded = embeddedItem(EmbeddedItemId::module);
    TraceOptions options;
    options.ticks = showMusicTicks;
    options.module.assign(embedded, embedded + embeddedItemSize(EmbeddedItemId::module));
    for (const auto& [option, value] :
         tools::parseArguments(command, argc, argv, {"--ticks", "--module"}, 0).options) {
        if (option == "--module") {
            options.module = tools::readFile(value, tools::itemFile);
            modulec::checkModuleItem(options.module, value);
            continue;
        }
        // Nine digits at most keep the value at or below 999999999, so neither stoul nor the cast
        // to 32 bits can overflow. Zero is accepted and gives an empty trace.
        if (value.empty() || value.size() > 9 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            throw tools::ToolError(std::string(command.name) + ": --ticks takes a count, not '" +
                                   value + "'");
        }
        options.ticks = static_cast<uint32_t>(std::stoul(value));
    }
    return options;
}

LoadedMusic::LoadedMusic(const uint8_t* item, uint32_t itemSize)
    : space_(region::requiredSize), previousSpace_(flatDataSpace) {
    // The switch comes before the table building and the region lookups below, which work in the
    // new space. The old pointer was already saved in the initialiser list.
    flatDataSpace = space_.data();
    buildSineTable();
    soundDriver = &tools::quietSoundDriver;
    sampleMemoryBanks = 1;
    setMasterVolume(255);
    uint8_t* module = regionAt<uint8_t>(region::moduleCopy);
    copyModuleItem(item, itemSize, module);
    // The three zeros stand where render-song passes the DMA page's linear and physical addresses
    // and the SoundBlaster choice: there is no DMA page here, and the Gravis path is taken.
    if (initMusic(module, regionAt<uint8_t>(region::patternRegion),
                  regionAt<uint8_t>(region::sampleRegion), 0, 0, 0) != 0) {
        throw tools::ToolError("the module needs more sample memory than one bank");
    }
}

LoadedMusic::~LoadedMusic() {
    // The driver goes back to none, while the data space goes back to the one before. The buffer
    // itself is freed after this body, when flatDataSpace no longer points at it.
    soundDriver = nullptr;
    flatDataSpace = previousSpace_;
}

void writeMusicTables(const std::string& dir) {
    // Created before the first table is read and kept until the last file is written.
    const LoadedMusic music(embeddedItem(EmbeddedItemId::module),
                            embeddedItemSize(EmbeddedItemId::module));
    tools::writeFileAtomically(dir + "/waveform-bank.bin", waveformBank(),
                               waveformCount * waveformLength);
    tools::writeFileAtomically(dir + "/period-table.bin",
                               littleEndian(periodTable, periodTableLength, 4));
    // 4 x 64 values of 2 bytes make a file of 512 bytes.
    tools::writeFileAtomically(dir + "/mod-waveforms.bin", littleEndian(modWaveforms, 4 * 64, 2));
}

}  // namespace introtool
