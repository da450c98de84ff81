// gus-trace: what the Gravis UltraSound driver sends the card, voice by voice, on every music
// tick: the show's own driver on the emulated card, each register write of a voice in order,
// so that the Gravis path can be compared as music-trace compares the sequencer.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/sine_table.h"
#include "hardware/gf1.h"
#include "music/gus_driver.h"
#include "music/init_music.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_device.h"
#include "music/sound_driver_choice.h"
#include "pc/machine.h"
#include "pc/sound/gravis_ultrasound.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/introtool/music_tables.h"

namespace {

int gusTrace(int argc, char** argv);

const tools::Command command{
    "gus-trace", "[--ticks N] [--module ITEM]",
    "prints the Gravis UltraSound register writes of every voice after each music tick, one "
    "JSON object per line (default: the whole show, with the embedded module)",
    gusTrace,
    "Each tick lists the voices written to, each with its writes in order as \"RR:VALUE\"\n"
    "(register and value in hex, 16-bit values with four digits), and the count of sample\n"
    "memory bytes written (the synthesis effects). The module is loaded by the show's initMusic\n"
    "on the emulated card at 240h; a tick is the music tick and the voice update after it.\n"};
const tools::CommandRegistrar registrar(command);

namespace gf1 = hardware::gf1;

constexpr uint16_t base = 0x240;

// Passes every access on to the card and notes the writes that set a voice's registers.
class RegisterTrace : public platform::Device {
  public:
    explicit RegisterTrace(platform::GravisUltrasound& card) : card_(card) {}

    struct Write {
        unsigned voice;
        std::string text;
    };
    std::vector<Write> writes;
    unsigned dramWrites = 0;

    uint8_t read8(uint16_t port) override { return card_.read8(port); }
    uint16_t read16(uint16_t port) override { return card_.read16(port); }
    bool polled(uint16_t port) const override { return card_.polled(port); }
    void write8(uint16_t port, uint8_t value) override {
        note(port, value, 2);
        card_.write8(port, value);
    }
    void write16(uint16_t port, uint16_t value) override {
        note(port, value, 4);
        card_.write16(port, value);
    }

  private:
    void note(uint16_t port, unsigned value, int digits) {
        const uint16_t offset = static_cast<uint16_t>(port - base);
        if (offset == gf1::voiceSelectPort) {
            voice_ = value;
        } else if (offset == gf1::registerSelectPort) {
            register_ = value;
        } else if (offset == gf1::dramDataPort) {
            ++dramWrites;
        } else if ((offset == gf1::dataLowPort && digits == 4) || offset == gf1::dataHighPort) {
            if (register_ <= gf1::lastVoiceRegister) {
                char text[16];
                std::snprintf(text, sizeof text, "%02X:%0*X", register_, digits, value);
                writes.push_back({voice_, text});
            }
        }
    }

    platform::GravisUltrasound& card_;
    unsigned voice_ = 0;
    unsigned register_ = 0;
};

// What the traced program reads and writes; set before the machine runs it.
const uint8_t* traceItem = nullptr;
uint32_t traceItemSize = 0;
uint32_t traceTicks = 0;
RegisterTrace* trace = nullptr;
std::vector<std::string>* traceLines = nullptr;

std::string tickLine(uint32_t tick) {
    std::string line = "{\"tick\":" + std::to_string(tick) + ",\"voices\":[";
    // The voices in the order first written, each with its writes in order.
    std::vector<unsigned> voices;
    for (const RegisterTrace::Write& write : trace->writes) {
        if (std::find(voices.begin(), voices.end(), write.voice) == voices.end()) {
            voices.push_back(write.voice);
        }
    }
    for (size_t v = 0; v < voices.size(); ++v) {
        line +=
            std::string(v ? "," : "") + "{\"voice\":" + std::to_string(voices[v]) + ",\"writes\":[";
        bool first = true;
        for (const RegisterTrace::Write& write : trace->writes) {
            if (write.voice == voices[v]) {
                line += std::string(first ? "" : ",") + "\"" + write.text + "\"";
                first = false;
            }
        }
        line += "]}";
    }
    line += "],\"dramWrites\":" + std::to_string(trace->dramWrites) + "}\n";
    trace->writes.clear();
    trace->dramWrites = 0;
    return line;
}

// The traced program: the show's start-up of the music on the Gravis path, then the music
// ticks and voice updates that the timer interrupt would run, without the timer.
void traceProgram() {
    flatDataSpace = pmi::dataSpace();
    buildSineTable();
    detectSoundDevice();
    copyModuleItem(traceItem, traceItemSize, regionAt<uint8_t>(region::moduleCopy));
    setMasterVolume(255);
    const uint8_t useSoundBlaster = initSoundDriver();
    initMusic(regionAt<uint8_t>(region::moduleCopy), regionAt<uint8_t>(region::patternRegion),
              regionAt<uint8_t>(region::sampleRegion), 0, 0, useSoundBlaster);
    trace->writes.clear();
    trace->dramWrites = 0;
    for (uint32_t tick = 0; tick < traceTicks; ++tick) {
        musicTick();
        gusUpdateVoices();
        traceLines->push_back(tickLine(tick));
    }
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}

int gusTrace(int argc, char** argv) {
    const introtool::TraceOptions options = introtool::parseTraceOptions(command, argc, argv);
    traceItem = options.module.data();
    traceItemSize = static_cast<uint32_t>(options.module.size());
    traceTicks = options.ticks;

    platform::MachineSettings settings;
    settings.environment = {"ULTRASND=240,1,1,11,7"};
    settings.noSoundCard = true;  // the card below, with the trace in front of it
    std::vector<std::string> lines;
    int exitCode = 0;
    {
        platform::Machine machine(settings);
        platform::GravisUltrasound& card = machine.add<platform::GravisUltrasound>(machine, base);
        RegisterTrace registers(card);
        machine.attach(registers, base, base + gf1::lastLowPortOffset);
        machine.attach(registers, base + gf1::firstHighPortOffset, base + gf1::lastPortOffset);
        trace = &registers;
        traceLines = &lines;
        exitCode = pmi::run(machine, traceProgram);
        trace = nullptr;
        traceLines = nullptr;
    }
    if (exitCode != 0) {
        throw tools::ToolError("gus-trace: the music did not start (exit code " +
                               std::to_string(exitCode) + ")");
    }
    for (const std::string& line : lines) {
        std::fputs(line.c_str(), stdout);
    }
    return 0;
}

}  // namespace
