// The embedded module as the show loads it, for the makers' commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "intro/timeline.h"

namespace tools {
struct Command;
}

namespace introtool {

// The show's length in music ticks on the Gravis path, 16 timer ticks each: what the tracing
// commands cover by default.
inline constexpr uint32_t showMusicTicks = (partLength::show + 15) / 16;

// The options of the tick traces (music-trace, gus-trace): --ticks N, how many music ticks
// (default: showMusicTicks), and --module ITEM, a compiled module item (default: the embedded
// module). Anything else is the command's usage error; a count that is not one, or an item that
// is not one, is a ToolError.
struct TraceOptions {
    uint32_t ticks = 0;
    std::vector<uint8_t> module;  // the whole item
};
TraceOptions parseTraceOptions(const tools::Command& command, int argc, char** argv);

// A data space of its own with the sine table and a module item (the embedded one, or one from a
// file that passed modulec::checkModuleItem) loaded by initMusic on the Gravis path; the show
// code reaches it while this object lives.
class LoadedMusic {
  public:
    LoadedMusic(const uint8_t* item, uint32_t itemSize);
    ~LoadedMusic();
    LoadedMusic(const LoadedMusic&) = delete;
    LoadedMusic& operator=(const LoadedMusic&) = delete;

  private:
    std::vector<uint8_t> space_;
    uint8_t* previousSpace_;
};

// waveform-bank.bin (256 x 256 signed bytes), period-table.bin (96 x u32) and mod-waveforms.bin
// (4 x 64 signed 16-bit values), little-endian, into DIR.
void writeMusicTables(const std::string& dir);

}  // namespace introtool
