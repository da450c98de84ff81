// Parsing the host program's options.
#include "linux/command_line.h"

#include <charconv>

#include "pc/keyboard.h"
#include "pc/sound/sound_cards.h"
#include "tools/common/printable.h"

namespace platform {

namespace {

// A whole decimal number within [low, high], or nothing.
std::optional<uint64_t> parseNumber(const std::string& text, uint64_t low, uint64_t high) {
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading space or sign and stops at the first character that is no digit,
    // so "12ms" fails on rest and a number beyond 64 bits on error. The caller's bounds are
    // inclusive.
    if (text.empty() || error != std::errc() || rest != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A key an hour after the start: a headless run takes a few seconds to reach it, where the
// title would otherwise wait for days of virtual time.
constexpr uint64_t latestKeyMs = 3'600'000;

}  // namespace

// Escaping happens here once, so the throw sites can paste arguments into their messages as they
// came.
CommandLineError::CommandLineError(const std::string& message)
    : std::runtime_error(tools::printableText(message)) {}

// The limits and defaults in this text are written out by hand. They have to change together with
// the checks in parseCommandLine, latestKeyMs and the initial values in CommandLine.
const char* const commandLineHelp =
    "usage: intro [options]\n"
    "  --headless          no window and no audio device; virtual time, as fast as it can\n"
    "  --record DIR        every frame as DIR/NNNNNN.png, frames.txt, and the sound as sound.wav\n"
    "  --keys SCRIPT       scripted key presses, e.g. 2000:space,45000:esc (ms after start,\n"
    "                      at most 3600000, one hour); without one a headless run presses\n"
    "                      space 1 s after the title appears\n"
    "  --memory KB         extended memory offered as the data space (default 15360)\n"
    "  --sound gus|sb|none the card the show is told of: ULTRASND=240,1,1,11,7 or\n"
    "                      BLASTER=A220 I7 D1 T3 unless set, or neither (default: the\n"
    "                      environment's, else the Gravis UltraSound)\n"
    "  --no-card           the machine lacks the card its settings name\n"
    "  --gus-memory KB     the Gravis UltraSound's DRAM: 256, 512, 768 or 1024 (default)\n"
    "  --fullscreen        start in full screen (Alt+Enter toggles; F12 saves a screenshot)\n"
    "  --scale N           window size as N times 320x240, at most what the screen holds\n"
    "  --fit MODE          aspect: the largest 4:3 area of the window (default); integer:\n"
    "                      whole multiples of 320x240 only; stretch: the whole window\n"
    "  --from-part N       start at part N (1 scene 1, 2 effect A, 3 scene 2, 4 effect B,\n"
    "                      5 scene 3) with the music at that point: the run before it goes\n"
    "                      by unseen and unheard, as fast as it can (title key pressed)\n"
    "  --help              this text\n"
    "Every option with a value also takes it as --option=value.\n";

// Cuts the script at its commas and each item at its first colon. The keys stay in the order
// written, which need not be the order of their times.
std::vector<ScriptedKey> parseKeyScript(const std::string& script) {
    std::vector<ScriptedKey> keys;
    size_t start = 0;
    // The <= lets an empty last item through to be refused: in "2000:space," the comma is at 10,
    // start becomes 11, the script's size, and the empty item throws. Without that comma start
    // passes the size and the loop ends.
    while (start <= script.size()) {
        // Without a further comma find gives npos, which min turns into the end of the script.
        const size_t comma = std::min(script.find(',', start), script.size());
        const std::string item = script.substr(start, comma - start);
        const size_t colon = item.find(':');
        if (colon == std::string::npos) {
            throw CommandLineError("--keys: \"" + item + "\" is not TIME:KEY");
        }
        const auto ms = parseNumber(item.substr(0, colon), 0, latestKeyMs);
        if (!ms) {
            throw CommandLineError("--keys: \"" + item.substr(0, colon) +
                                   "\" is not a time in milliseconds (0.." +
                                   std::to_string(latestKeyMs) + ")");
        }
        const auto key = keyByName(item.substr(colon + 1));
        if (!key) {
            throw CommandLineError("--keys: unknown key \"" + item.substr(colon + 1) + "\"");
        }
        // Milliseconds become nanoseconds: 2000 is stored as 2,000,000,000. The limit of one hour
        // keeps the product far within 64 bits.
        keys.push_back(ScriptedKey{*ms * 1'000'000, key->scanCode, key->extended});
        start = comma + 1;
    }
    return keys;
}

// One pass over the arguments, each option writing its field of line. A repeated option replaces
// its earlier value, --keys included, and the first error throws, so no half-filled result gets
// out.
CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (size_t i = 0; i < arguments.size(); ++i) {
        // "--option=value" is "--option value".
        const size_t equals = arguments[i].find('=');
        // The first equals sign separates, so "--record=a=b" names the directory a=b. An argument
        // without the two dashes is never split.
        const bool joined = arguments[i].rfind("--", 0) == 0 && equals != std::string::npos;
        const std::string option = joined ? arguments[i].substr(0, equals) : arguments[i];
        const std::string joinedValue = joined ? arguments[i].substr(equals + 1) : "";
        bool valueTaken = false;
        // An option where its value should be is a value left out: "--record --keys ..." must
        // not record into a directory named --keys (./--keys or --record=--keys names one).
        auto value = [&]() -> const std::string& {
            // Noted for the check at the end of the loop, which refuses a joined value that no
            // option asked for.
            valueTaken = true;
            if (joined) {
                // A joined value is passed on unchecked, even when it is empty or starts with two
                // dashes; the option's own test decides.
                return joinedValue;
            }
            if (i + 1 >= arguments.size()) {
                throw CommandLineError(option + " needs a value");
            }
            if (arguments[i + 1].rfind("--", 0) == 0) {
                throw CommandLineError(option + " needs a value, not the option \"" +
                                       arguments[i + 1] + "\"");
            }
            // Moves i onto the value, so that the loop does not read it as the next option. The
            // reference stays valid for the branch, since both arguments and joinedValue outlive
            // it.
            return arguments[++i];
        };
        if (option == "--headless") {
            line.headless = true;
        } else if (option == "--fullscreen") {
            line.fullscreen = true;
        } else if (option == "--help" || option == "-h") {
            // Parsing goes on after this, so a wrong argument later in the line still ends in an
            // error instead of the help text.
            line.help = true;
        } else if (option == "--record") {
            line.recordDirectory = value();
            // "--record=" gets here with an empty value, which in recordDirectory would mean no
            // recording at all.
            if (line.recordDirectory.empty()) {
                throw CommandLineError("--record needs a directory");
            }
        } else if (option == "--keys") {
            line.keys = parseKeyScript(value());
        } else if (option == "--memory") {
            const std::string& text = value();
            // The upper bound is 4,194,300 KB, 4096 bytes short of 4 GB, so the size in bytes
            // still fits in 32 bits. Zero is accepted. The message below repeats the range as
            // text.
            const auto kb = parseNumber(text, 0, 4 * 1024 * 1024 - 4);
            if (!kb) {
                throw CommandLineError("--memory: \"" + text +
                                       "\" is not a size in KB (0..4194300)");
            }
            line.memoryKilobytes = static_cast<uint32_t>(*kb);
        } else if (option == "--sound") {
            const std::string& text = value();
            if (text == "gus") {
                line.sound = SoundCard::gravisUltrasound;
            } else if (text == "sb") {
                line.sound = SoundCard::soundBlaster;
            } else if (text == "none") {
                line.sound = SoundCard::none;
            } else {
                throw CommandLineError("--sound: \"" + text + "\" is not gus, sb or none");
            }
            // Set for "none" too: sound starts as none, so this flag alone tells a card refused by
            // the user from an option left out.
            line.soundGiven = true;
        } else if (option == "--no-card") {
            // Independent of --sound: the settings go on naming a card while the machine has none.
            line.noSoundCard = true;
        } else if (option == "--gus-memory") {
            const std::string& text = value();
            const auto kb = parseNumber(text, 256, 1024);
            // The range and the multiple of 256 together leave the four sizes: 300 is in range but
            // leaves 44. The test for no number comes first because *kb needs one.
            if (!kb || *kb % 256 != 0) {
                throw CommandLineError("--gus-memory: \"" + text +
                                       "\" is not 256, 512, 768 or 1024");
            }
            line.gravisDramKilobytes = static_cast<uint32_t>(*kb);
        } else if (option == "--from-part") {
            const std::string& text = value();
            // 0 is refused because fromPart uses it for a run shown from the start.
            const auto part = parseNumber(text, 1, 5);
            if (!part) {
                throw CommandLineError("--from-part: \"" + text + "\" is not a part 1..5");
            }
            line.fromPart = static_cast<int>(*part);
        } else if (option == "--scale") {
            const std::string& text = value();
            // 0 is refused here as well: in scale it stands for the largest size that fits the
            // screen.
            const auto scale = parseNumber(text, 1, 16);
            if (!scale) {
                throw CommandLineError("--scale: \"" + text + "\" is not a whole number 1..16");
            }
            line.scale = static_cast<int>(*scale);
        } else if (option == "--fit") {
            const std::string& text = value();
            if (text == "aspect") {
                line.fit = PictureFit::aspect;
            } else if (text == "integer") {
                line.fit = PictureFit::integer;
            } else if (text == "stretch") {
                line.fit = PictureFit::stretch;
            } else {
                throw CommandLineError("--fit: \"" + text + "\" is not aspect, integer or stretch");
            }
        } else {
            // There are no positional arguments, so a stray word ends here too, such as the "yes"
            // of "--headless yes".
            throw CommandLineError("unknown option \"" + option + "\" (see --help)");
        }
        // Tested after the branches, because only they know whether the option called value().
        // "--headless=yes" has set its flag by now, but the throw discards line.
        if (joined && !valueTaken) {
            throw CommandLineError(option + " takes no value");
        }
    }
    return line;
}

// Carries over what the machine itself needs. The window's options, the recording directory and
// fromPart are read from the command line by main, which also derives presentFrom from the part.
MachineSettings machineSettings(const CommandLine& line,
                                std::vector<std::string> processEnvironment) {
    MachineSettings settings;
    settings.clock = line.headless ? ClockMode::virtualTime : ClockMode::realTime;
    settings.dataSpaceKilobytes = line.memoryKilobytes;
    // soundGiven goes along with the card so that "none" by default can be told from "none" by
    // request.
    settings.environment =
        soundEnvironment(std::move(processEnvironment), line.sound, line.soundGiven);
    settings.keys = line.keys;
    // The title waits for a key that nobody may be there to press, in a headless run or while the
    // parts before fromPart go by unseen. An empty list means that --keys was not given, since
    // parseKeyScript returns at least one key or throws. A script replaces this key press, so it
    // has to get past the title itself.
    if ((line.headless || line.fromPart != 0) && line.keys.empty()) {
        settings.keys = {spaceAfterTitle()};
    }
    settings.noSoundCard = line.noSoundCard;
    settings.gravisDramKilobytes = line.gravisDramKilobytes;
    return settings;
}

}  // namespace platform
