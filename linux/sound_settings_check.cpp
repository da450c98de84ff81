// Comparing the show's reading of the sound variables with the machine's cards.
#include "linux/sound_settings_check.h"

#include <cstdio>

#include "music/sound_device.h"
#include "pc/sound/sound_cards.h"
#include "tools/common/printable.h"

namespace platform {

namespace {

// Sixteen characters hold the longest result: eight digits of a 32-bit value, the h and the
// closing zero. Port 0x240 comes out as "240h".
std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%Xh", value);
    return text;
}

// The name is passed with its "=", so a longer variable that merely begins alike does not match.
// The first match wins and is returned whole, name and value; with no match the bare name still
// gives the message something to start with.
std::string variable(const std::vector<std::string>& environment, const char* name) {
    for (const std::string& text : environment) {
        if (text.rfind(name, 0) == 0) {
            return tools::printableText(text);
        }
    }
    return name;
}

}  // namespace

std::optional<std::string> soundSettingsMismatch(const MachineSettings& settings) {
    if (settings.noSoundCard) {
        return std::nullopt;
    }
    // The show's own detection, over the environment block the machine will build.
    std::string block;
    // Each string ends in a zero byte and one more zero ends the block, so an empty environment is
    // that single zero.
    for (const std::string& text : settings.environment) {
        block += text;
        block += '\0';
    }
    block += '\0';
    // The detection leaves its result in globals (soundDevice, gusPort, sbPort, sbIrq, sbDma), so
    // it must run before the comparisons below, and it overwrites what they held.
    detectSoundDeviceIn(block.c_str());
    const std::vector<std::string>& environment = settings.environment;
    if (soundDevice == soundDeviceGravis) {
        const std::optional<GravisSettings> card = gravisSettings(environment);
        if (card && card->port == gusPort) {
            return std::nullopt;
        }
        return variable(environment, "ULTRASND=") + ": the show reads port " + hex(gusPort) +
               " from it, " +
               (card ? "but the card is at " + hex(card->port)
                     : std::string("but it names no card")) +
               "; the show will play silent";
    }
    if (soundDevice == soundDeviceSoundBlaster) {
        const std::optional<BlasterSettings> card = blasterSettings(environment);
        // Port, IRQ and DMA must all agree; one difference is enough for a message.
        if (card && card->port == sbPort && card->irq == sbIrq && card->dma == sbDma) {
            return std::nullopt;
        }
        const auto describe = [](unsigned port, unsigned irq, unsigned dma) {
            return "port " + hex(port) + " irq " + std::to_string(irq) + " dma " +
                   std::to_string(dma);
        };
        return variable(environment, "BLASTER=") + ": the show reads " +
               describe(sbPort, sbIrq, sbDma) + " from it, " +
               (card ? "but the card is at " + describe(card->port, card->irq, card->dma)
                     : std::string("but it names no card")) +
               "; the show will play silent";
    }
    // With neither card detected there is no reading to compare, so no message is given.
    return std::nullopt;
}

}  // namespace platform
