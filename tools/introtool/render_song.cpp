// render-song: the song alone as a WAV, played by the show's own music system on the emulated
// PC's card (the Gravis UltraSound or the SoundBlaster), without the pictures; the embedded
// module, a compiled module item, or a score compiled on the spot.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/sine_table.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/screen.h"
#include "music/init_music.h"
#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_device.h"
#include "music/sound_driver_choice.h"
#include "pc/machine.h"
#include "pc/sound/sound_cards.h"
#include "pmi/emulated_interface.h"
#include "pmi/services.h"
#include "tools/common/command.h"
#include "tools/common/files.h"
#include "tools/introtool/music_tables.h"
#include "tools/modulec/modulec.h"

namespace {

// Plays a module with the show's music system on an emulated PC and saves what the sound card put
// out as a WAV. renderSong turns the options into a module item and a length in timer ticks, and
// hands both to playSong through the song globals, since the machine runs a function without
// parameters. Capture collects the card's bytes during the run, and wavFile puts a header before
// them. Without --seconds, onePassTimerTicks first plays the item on a LoadedMusic of its own to
// find the length, and that object is gone before the machine starts.
int renderSong(int argc, char** argv);

const tools::Command command{
    "render-song", "[--module ITEM | --score FILE.score] [--sound gus|sb] [--seconds S] OUT.wav",
    "plays the song alone on the emulated card and writes what the card produced as a WAV",
    renderSong,
    "The embedded song unless --module (a compiled module item) or --score (compiled here)\n"
    "names another. The show's own music system plays it from its first row, as after the\n"
    "title picture, on the Gravis UltraSound (16-bit stereo, 44,100 Hz; default) or the\n"
    "SoundBlaster (8-bit mono, 22,222 Hz), for S seconds or once through its order list.\n"};
const tools::CommandRegistrar registrar(command);

// What the song program plays; set before the machine runs it.
const uint8_t* songItem = nullptr;
uint32_t songItemSize = 0;
uint32_t songTimerTicks = 0;

// The 32-bit program of this command: the show's start-up of the music, then the music alone.
void playSong() {
    // The loop below compares this counter with the whole length, so it has to start from zero.
    tickCount = 0;
    escapePressed = 0;
    // From here the show code works in the emulated program's memory; the table building and the
    // region lookups below depend on it.
    flatDataSpace = pmi::dataSpace();
    const pmi::DmaPage page = pmi::dmaPage();
    dmaPageLinear = page.linearAddress;
    dmaPagePhysical = page.physicalAddress;
    buildSineTable();
    detectSoundDevice();
    copyModuleItem(songItem, songItemSize, regionAt<uint8_t>(region::moduleCopy));
    setMasterVolume(255);
    // The driver is set up before initMusic, which needs to be told which of the two card paths
    // was chosen.
    const uint8_t useSoundBlaster = initSoundDriver();
    initMusic(regionAt<uint8_t>(region::moduleCopy), regionAt<uint8_t>(region::patternRegion),
              regionAt<uint8_t>(region::sampleRegion), dmaPageLinear, dmaPagePhysical,
              useSoundBlaster);
    installInputHooks();
    startMusic();
    // The count is looked at once per retrace, so the song stops at the first retrace after its
    // length is reached, and the recording can run slightly over.
    while (tickCount < songTimerTicks) {
        waitRetrace();
    }
    stopMusic();
    pmi::leaveProtectedMode(pmi::ExitEntry::farewell);
}

// Everything the card writes, in its format.
class Capture : public platform::AudioSink {
  public:
    platform::AudioFormat format_{};
    std::vector<uint8_t> bytes;
    // The format may change freely until the first byte arrives. After that a different one is an
    // error, because a WAV has a single format for all its data.
    void format(const platform::AudioFormat& format) override {
        if (!bytes.empty() && !(format == format_)) {
            throw tools::ToolError("render-song: the card changed its output format");
        }
        format_ = format;
    }
    void samples(const uint8_t* data, size_t count, uint64_t) override {
        bytes.insert(bytes.end(), data, data + count);
    }
};

std::vector<uint8_t> wavFile(const platform::AudioFormat& format,
                             const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out;
    // Writes the lowest byte first whatever the host's order: 44100 (0xAC44) in 4 bytes becomes 44
    // AC 00 00.
    const auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    };
    const uint32_t size = static_cast<uint32_t>(data.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data chunk's header make 36. With 1000 bytes of sound the field holds 1036.
    put(36 + size, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk's body is 16 bytes long, and format tag 1 means uncompressed PCM.
    put(16, 4);
    put(1, 2);
    put(format.channels, 2);
    put(format.sampleRate, 4);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44,100 Hz gives 176400 and 4.
    put(format.sampleRate * format.frameBytes(), 4);
    put(format.frameBytes(), 2);
    put(format.bits, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(size, 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Timer ticks of one pass through the order list: the music ticks until the sequencer reads
// the first row of the first entry again, 16 timer interrupts each; at most ten minutes.
uint32_t onePassTimerTicks(const std::vector<uint8_t>& item) {
    const introtool::LoadedMusic music(item.data(), static_cast<uint32_t>(item.size()));
    // 30600 music ticks, which caps the result at 489600 timer ticks for a song that does not come
    // back to its first entry.
    constexpr uint32_t mostMusicTicks = 10 * 60 * 51;
    // One tick is played before the cursor is noted, so firstEntry is the value the sequencer
    // shows while it plays the first entry, and the later comparison is like with like.
    musicTick();
    const auto firstEntry = sequencer.orderCursor;
    for (uint32_t tick = 1; tick < mostMusicTicks; ++tick) {
        musicTick();
        // Tick, row and entry must all be back at the start, and patternDelay must be negative, so
        // a first row with a pattern delay still pending is not taken for a new pass.
        if (sequencer.tickInRow == 0 && sequencer.rowInPattern == 0 &&
            sequencer.orderCursor == firstEntry && sequencer.patternDelay < 0) {
            // The loop's tick N is call N + 1, so N ticks belong to the finished pass: a return at
            // tick 6144 gives 98304 timer ticks.
            return tick * 16;
        }
    }
    return mostMusicTicks * 16;
}

int renderSong(int argc, char** argv) {
    std::vector<uint8_t> item(
        embeddedItem(EmbeddedItemId::module),
        embeddedItem(EmbeddedItemId::module) + embeddedItemSize(EmbeddedItemId::module));
    platform::SoundCard card = platform::SoundCard::gravisUltrasound;
    double seconds = 0;
    const tools::Arguments arguments = tools::parseArguments(
        command, argc, argv, {"--module", "--score", "--sound", "--seconds"}, 1);
    for (const auto& [option, value] : arguments.options) {
        // --module and --score fill the same item, so the one handled last is played.
        if (option == "--module") {
            item = tools::readFile(value);
            modulec::checkModuleItem(item, value);
        } else if (option == "--score") {
            item = modulec::buildModuleItem(modulec::parseScore(tools::readTextFile(value), value));
        } else if (option == "--sound") {
            if (value != "gus" && value != "sb") {
                throw tools::ToolError("render-song: --sound is gus or sb, not '" + value + "'");
            }
            card = value == "gus" ? platform::SoundCard::gravisUltrasound
                                  : platform::SoundCard::soundBlaster;
        } else {  // --seconds
            char* end = nullptr;
            seconds = std::strtod(value.c_str(), &end);
            // The number must use up the whole text, so "30s" is refused, and the negated
            // comparison refuses NaN as well. Zero has to be refused because it stands for "not
            // given" further down.
            if (value.empty() || *end != '\0' || !(seconds > 0 && seconds <= 3600)) {
                throw tools::ToolError("render-song: --seconds is 0..3600, not '" + value + "'");
            }
        }
    }
    const std::string& out = arguments.positional[0];
    // A tempo of 0 counts as 1, which keeps the division below from dividing by zero.
    const uint8_t tempo = item[28 + 4] == 0 ? 1 : item[28 + 4];
    // The timer runs at 1,193,182 / (186434 / tempo) interrupts per second.
    const double interruptsPerSecond = 1193182.0 / (186434 / tempo);
    songTimerTicks = seconds > 0 ? static_cast<uint32_t>(seconds * interruptsPerSecond)
                                 : onePassTimerTicks(item);
    // Points into the local item, which must not be changed or resized until the run is over.
    songItem = item.data();
    songItemSize = static_cast<uint32_t>(item.size());

    platform::MachineSettings settings;
    settings.environment = platform::soundEnvironment({}, card, true);
    // Declared outside the block so that it outlives the machine that writes to it, and its bytes
    // can be read after the machine is gone.
    Capture capture;
    int exitCode = 0;
    {
        platform::Machine machine(settings);
        machine.audio().addSink(capture);
        exitCode = pmi::run(machine, playSong);
    }
    // An empty capture is refused too: it has no sound to save, and its format may still be all
    // zeros, which would spoil the divisions in the summary below.
    if (exitCode != 0 || capture.bytes.empty()) {
        throw tools::ToolError("render-song: the song did not play (exit code " +
                               std::to_string(exitCode) + ")");
    }
    tools::writeFileAtomically(out, wavFile(capture.format_, capture.bytes));
    // The length comes from the bytes recorded: 1764000 bytes in 4-byte frames at 44,100 Hz are
    // 10.000 s.
    std::printf("%s: %.3f s at %u Hz\n", out.c_str(),
                static_cast<double>(capture.bytes.size()) / capture.format_.frameBytes() /
                    capture.format_.sampleRate,
                capture.format_.sampleRate);
    return 0;
}

}  // namespace
