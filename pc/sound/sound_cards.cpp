// The cards the environment names, and the environment the host supplies.
#include "pc/sound/sound_cards.h"

#include <algorithm>
#include <cstdlib>

#include "pc/sound/dma_controller.h"
#include "pc/sound/gravis_ultrasound.h"
#include "pc/sound/sound_blaster.h"

namespace platform {

namespace {

// The equals sign is part of the name, so a longer variable that merely begins with the same
// letters doesn't match.
const std::string ultrasndName = "ULTRASND=";
const std::string blasterName = "BLASTER=";

bool startsWith(const std::string& text, const std::string& prefix) {
    // A text shorter than the prefix compares unequal, so it needs no length check.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::string> value(const std::vector<std::string>& environment,
                                 const std::string& name) {
    for (const std::string& text : environment) {
        if (startsWith(text, name)) {
            // The first match wins. A variable set to nothing yields an empty string, which still
            // counts as present.
            return text.substr(name.size());
        }
    }
    return std::nullopt;
}

void remove(std::vector<std::string>& environment, const std::string& name) {
    // Every matching entry goes, not just the first, so no duplicate is left for value to find.
    std::erase_if(environment, [&](const std::string& text) { return startsWith(text, name); });
}

// A whole number in the given base, or nothing.
std::optional<unsigned long> number(const std::string& text, int base) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long result = std::strtoul(text.c_str(), &end, base);
    // strtoul would accept a sign and stop quietly at the first bad character, so "7x" and "-1"
    // are refused here. A number too large comes back as the largest unsigned long, which fails
    // the range checks of the callers.
    if (*end != '\0' || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    return result;
}

bool cardPort(unsigned long port) {
    // In hexadecimal, 240 passes, while 245 is off the 16-port grid and 300 is beyond the range.
    return port >= 0x200 && port <= 0x2F0 && port % 0x10 == 0;
}

}  // namespace

// A variable the host supplies goes first, so that a large process environment cannot crowd it
// out of the 32 KB block.
std::vector<std::string> soundEnvironment(std::vector<std::string> environment, SoundCard choice,
                                          bool choiceGiven) {
    // Both are looked up before anything is removed or inserted, so the decisions below rest on
    // the environment as it was given.
    const bool hasUltrasnd = value(environment, ultrasndName).has_value();
    const bool hasBlaster = value(environment, blasterName).has_value();
    if (!choiceGiven) {
        if (!hasUltrasnd && !hasBlaster) {
            environment.insert(environment.begin(), defaultUltrasnd);
        }
        return environment;
    }
    switch (choice) {
        case SoundCard::gravisUltrasound:
            // installSoundCards attaches whatever the variables name, so the other card's variable
            // has to go for the choice to hold.
            remove(environment, blasterName);
            if (!hasUltrasnd) {
                environment.insert(environment.begin(), defaultUltrasnd);
            }
            break;
        case SoundCard::soundBlaster:
            remove(environment, ultrasndName);
            if (!hasBlaster) {
                environment.insert(environment.begin(), defaultBlaster);
            }
            break;
        case SoundCard::none:
            remove(environment, ultrasndName);
            remove(environment, blasterName);
            break;
    }
    return environment;
}

std::optional<GravisSettings> gravisSettings(const std::vector<std::string>& environment) {
    const std::optional<std::string> text = value(environment, ultrasndName);
    if (!text) {
        return std::nullopt;
    }
    // Only the first field is used: "240,1,1,11,7" gives port 240h. Without a comma, find returns
    // npos and substr takes the whole text.
    const std::optional<unsigned long> port = number(text->substr(0, text->find(',')), 16);
    if (!port || !cardPort(*port)) {
        return std::nullopt;
    }
    return GravisSettings{static_cast<uint16_t>(*port)};
}

std::optional<BlasterSettings> blasterSettings(const std::vector<std::string>& environment) {
    const std::optional<std::string> text = value(environment, blasterName);
    if (!text) {
        return std::nullopt;
    }
    BlasterSettings settings;
    bool portNamed = false;
    size_t at = 0;
    while (at < text->size()) {
        // The last field has no space after it; find then gives npos, which is cut to the text's
        // length. The step to end + 1 below then passes the end and stops the loop.
        const size_t end = std::min(text->find(' ', at), text->size());
        const std::string field = text->substr(at, end - at);
        at = end + 1;
        // Two spaces in a row give an empty field, which has no first letter to look at.
        if (field.empty()) {
            continue;
        }
        // Clearing bit 5 folds lower case to upper, so "a220" reads like "A220".
        const char letter = static_cast<char>(field[0] & ~0x20);
        const std::string digits = field.substr(1);
        if (letter == 'A') {
            // The port is hexadecimal, the interrupt and DMA channel decimal. An unusable value
            // leaves the setting as it was, and a later usable field of the same letter replaces
            // an earlier one.
            if (const auto port = number(digits, 16); port && cardPort(*port)) {
                settings.port = static_cast<uint16_t>(*port);
                portNamed = true;
            }
        } else if (letter == 'I') {
            if (const auto irq = number(digits, 10); irq && *irq >= 2 && *irq <= 15) {
                settings.irq = static_cast<unsigned>(*irq);
            }
        } else if (letter == 'D') {
            if (const auto dma = number(digits, 10); dma && *dma <= 3) {
                settings.dma = static_cast<unsigned>(*dma);
            }
        }
    }
    if (!portNamed) {
        return std::nullopt;
    }
    return settings;
}

void installSoundCards(Machine& machine) {
    const MachineSettings& settings = machine.settings();
    if (settings.noSoundCard) {
        return;
    }
    const std::optional<GravisSettings> gravis = gravisSettings(settings.environment);
    if (gravis) {
        // The memory is passed in units of 256 KB: 1024 KB becomes 4, and a remainder is dropped.
        machine.add<GravisUltrasound>(machine, gravis->port, settings.gravisDramKilobytes / 256);
    }
    const std::optional<BlasterSettings> blaster = blasterSettings(settings.environment);
    // Two cards on one base would answer the same ports; the Gravis keeps them.
    if (blaster && !(gravis && gravis->port == blaster->port)) {
        // The controller comes first because the card keeps a reference to it, and it is added
        // only when a SoundBlaster is.
        DmaController& dma = machine.add<DmaController>(machine);
        machine.add<SoundBlaster>(machine, dma, blaster->port, blaster->irq, blaster->dma);
    }
}

}  // namespace platform
