// Choosing the sound device from the environment block.
#include "music/sound_device.h"
#include "music/sound_driver_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "music/music_state.h"
#include "music/output_volume.h"
#include "music/sound_driver.h"
#include "pc/machine.h"

namespace {

// A DOS environment block: the strings, each zero-terminated, then an empty one.
std::string environmentBlock(const std::vector<std::string>& strings) {
    // The text contains zero bytes, so it is passed on through data() and its end is marked by the
    // empty string. An empty list gives a single zero, which a search must recognise as the end at
    // once.
    std::string block;
    for (const std::string& s : strings) {
        block += s;
        block += '\0';
    }
    block += '\0';
    return block;
}

std::string lineWithoutEnd(const char* line) {
    // The line ends in CR, LF and the `$` that DOS uses as a string terminator. If that ending is
    // missing, find returns npos and the whole text is kept, so the comparison with the expected
    // line still works on all of it.
    std::string text(line);
    return text.substr(0, text.find("\r\n$"));
}

TEST(FindEnvironmentVariable, MatchesOnlyAtTheStartOfAStringCaseSensitivelyFirstWins) {
    // The block is kept in a variable because the returned pointer points into it. The entries
    // before "ULTRASND=3" each fail in one way: another name, a longer name, lower case, or no
    // equals sign.
    const std::string block = environmentBlock(
        {"PATH=C:\\DOS", "XULTRASND=1", "ultrasnd=2", "ULTRASND", "ULTRASND=3", "ULTRASND=4"});
    // The length counts the equals sign: "ULTRASND=" has 9 characters.
    const char* value = findEnvironmentVariable(block.data(), "ULTRASND=", 9);
    ASSERT_NE(value, nullptr);
    // The value runs to the zero that ends its string, so the next entry is not part of it.
    EXPECT_STREQ(value, "3");
    EXPECT_EQ(findEnvironmentVariable(block.data(), "BLASTER=", 8), nullptr);
    EXPECT_EQ(findEnvironmentVariable(environmentBlock({}).data(), "BLASTER=", 8), nullptr);
}

// One environment with the outcome expected from it. Port, IRQ and DMA are compared just for the
// card that was chosen, so the zeros in the rows without a device are not checked.
struct DetectionCase {
    const char* name;
    std::vector<std::string> environment;
    uint8_t device;
    uint32_t port, irq, dma;  // of the chosen card (dma unused for the Gravis)
    const char* line;
};

class Detection : public testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, SetsTheSettingsAndTheLine) {
    const DetectionCase& c = GetParam();
    // The block is a temporary that is gone after this statement, so the checks below can rely
    // only on what detection stored in the globals.
    detectSoundDeviceIn(environmentBlock(c.environment).data());
    EXPECT_EQ(soundDevice, c.device);
    EXPECT_EQ(lineWithoutEnd(soundDeviceLine()), c.line);
    if (c.device == soundDeviceGravis) {
        EXPECT_EQ(gusPort, c.port);
        EXPECT_EQ(gusIrq, c.irq);
    } else if (c.device == soundDeviceSoundBlaster) {
        EXPECT_EQ(sbPort, c.port);
        EXPECT_EQ(sbIrq, c.irq);
        EXPECT_EQ(sbDma, c.dma);
    }
}

// Malformed values must leave exactly these lines, with the default port, IRQ and DMA channel.
const char gusDefault[] = "sound device: gravis ultrasound at port 220h irq 11";
const char sbDefault[] = "sound device: soundblaster at port 220h dma 1 irq 7";

// One bad field discards the whole Blaster value: "A240 I0 D1" gives port 220h and not 240h, and
// "A220 I5 D5 T6" gives IRQ 7 and not 5. "A230 I2 D0" is the shortest accepted form, 4 + 1 + 2 + 1
// + 2 = 10 characters. The function at the end names the tests after the `name` field, so names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Environments, Detection,
    testing::Values(
        DetectionCase{
            "Neither", {"PATH=C:\\"}, soundDeviceNone, 0, 0, 0, "sound device: no sound at hulala"},
        DetectionCase{"GravisTwoIrqDigits",
                      {"ULTRASND=240,1,1,11,7"},
                      soundDeviceGravis,
                      0x240,
                      11,
                      0,
                      "sound device: gravis ultrasound at port 240h irq 11"},
        DetectionCase{"GravisOneIrqDigit",
                      {"ULTRASND=220,1,1,5,7"},
                      soundDeviceGravis,
                      0x220,
                      5,
                      0,
                      "sound device: gravis ultrasound at port 220h irq 05"},
        DetectionCase{"BothSetGravisWins",
                      {"BLASTER=A240 I5 D3 T4", "ULTRASND=260,1,1,12,7"},
                      soundDeviceGravis,
                      0x260,
                      12,
                      0,
                      "sound device: gravis ultrasound at port 260h irq 12"},
        DetectionCase{"Blaster",
                      {"BLASTER=A240 I5 D3 T4"},
                      soundDeviceSoundBlaster,
                      0x240,
                      5,
                      3,
                      "sound device: soundblaster at port 240h dma 3 irq 5"},
        DetectionCase{"BlasterExactlyTenCharacters",
                      {"BLASTER=A230 I2 D0"},
                      soundDeviceSoundBlaster,
                      0x230,
                      2,
                      0,
                      "sound device: soundblaster at port 230h dma 0 irq 2"},
        DetectionCase{"LowerCaseNamesAreNotFound",
                      {"ultrasnd=240,1,1,11,7", "blaster=A240 I5 D3"},
                      soundDeviceNone,
                      0,
                      0,
                      0,
                      "sound device: no sound at hulala"},
        DetectionCase{"NotAtTheStartOfAString",
                      {"XBLASTER=A240 I5 D3", "MY_ULTRASND=240,1,1,5,7"},
                      soundDeviceNone,
                      0,
                      0,
                      0,
                      "sound device: no sound at hulala"},
        // Malformed values keep the card, its defaults and the plain line.
        DetectionCase{
            "ShortGravisValue", {"ULTRASND=240,1,1"}, soundDeviceGravis, 0x220, 11, 0, gusDefault},
        DetectionCase{
            "EmptyGravisValue", {"ULTRASND="}, soundDeviceGravis, 0x220, 11, 0, gusDefault},
        DetectionCase{"ShortBlasterValue",
                      {"BLASTER=A240 I5"},
                      soundDeviceSoundBlaster,
                      0x220,
                      7,
                      1,
                      sbDefault},
        DetectionCase{"BlasterIrqOnTheTimer",
                      {"BLASTER=A240 I0 D1"},
                      soundDeviceSoundBlaster,
                      0x220,
                      7,
                      1,
                      sbDefault},
        DetectionCase{"BlasterTwoDigitIrqReadsAsOne",
                      {"BLASTER=A220 I10 D1"},
                      soundDeviceSoundBlaster,
                      0x220,
                      7,
                      1,
                      sbDefault},
        DetectionCase{"BlasterSixteenBitDma",
                      {"BLASTER=A220 I5 D5 T6"},
                      soundDeviceSoundBlaster,
                      0x220,
                      7,
                      1,
                      sbDefault},
        DetectionCase{"BlasterLettersAtDigitPositions",
                      {"BLASTER=A2x0 I5 D1"},
                      soundDeviceSoundBlaster,
                      0x220,
                      7,
                      1,
                      sbDefault}),
    [](const testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

TEST(Detection, RunningAgainStartsFromTheDefaults) {
    detectSoundDeviceIn(environmentBlock({"BLASTER=A240 I5 D3"}).data());
    // The second value is too short to be used. Port 240h and the edited text line from the first
    // run must not remain, so detection has to restore both before it parses.
    detectSoundDeviceIn(environmentBlock({"BLASTER=A2"}).data());
    EXPECT_EQ(sbPort, 0x220u);
    EXPECT_EQ(lineWithoutEnd(sbLine), sbDefault);
}

}  // namespace

namespace {

// The driver that start-up picks, with and without the card that the settings name.
TEST(SoundDriverChoice, FallsBackToTheSilentGravisPathWhenNoCardAnswers) {
    // `useSoundBlaster` is the value expected back from initSoundDriver. The port and the volume
    // show whether the fallback took place.
    struct Case {
        const char* variable;  // nullptr: neither
        bool cardPresent;
        uint8_t useSoundBlaster;
        const SoundDriver* driver;
        uint32_t gusPortAfter;
        uint16_t masterVolume;
    };
    // A Gravis variable keeps its port and the volume even if no card is present. A Blaster
    // variable without a card, or no variable at all, ends with the Gravis driver at port 270h and
    // volume 0, so the music runs on unheard.
    const Case cases[] = {
        {"ULTRASND=240,1,1,11,7", true, 0, &gusDriver, 0x240, 255},
        {"ULTRASND=240,1,1,11,7", false, 0, &gusDriver, 0x240, 255},
        {"BLASTER=A220 I7 D1 T3", true, 1, &sbDriver, 0x220, 255},
        {"BLASTER=A220 I7 D1 T3", false, 0, &gusDriver, 0x270, 0},
        {nullptr, false, 0, &gusDriver, 0x270, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "neither");
        platform::MachineSettings settings;
        if (c.variable != nullptr) {
            settings.environment = {c.variable};
        }
        // The variable stays in the environment while the hardware is left out, which makes a
        // setting that names an absent card.
        settings.noSoundCard = !c.cardPresent;
        platform::Machine machine(settings);
        // Called without an argument, detection takes its environment from the machine, so the
        // machine has to exist first.
        detectSoundDevice();
        // Set to full before the driver is chosen, so that a volume of 0 afterwards can be put
        // down to initSoundDriver.
        setMasterVolume(255);
        EXPECT_EQ(initSoundDriver(), c.useSoundBlaster);
        EXPECT_EQ(soundDriver, c.driver);
        EXPECT_EQ(gusPort, c.gusPortAfter);
        EXPECT_EQ(sequencer.masterVolume, c.masterVolume);
        // Waiting for a card that is not there costs well under a frame of virtual time.
        EXPECT_LT(machine.now(), 10'000'000u);
    }
}

}  // namespace
