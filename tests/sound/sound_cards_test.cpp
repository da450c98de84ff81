// The environment the host supplies for --sound, and the cards the machine gets from it.
#include "pc/sound/sound_cards.h"

#include "linux/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/dsp.h"
#include "hardware/gf1.h"

namespace {

using platform::SoundCard;
using testing::ElementsAreArray;
using Environment = std::vector<std::string>;

// A supplied variable comes first: the environment block holds 32 KB, and a large process
// environment must not crowd it out.
TEST(SoundEnvironment, AppliesTheChoiceToTheUsersVariables) {
    // `given` tells an explicit choice of none from no choice at all. Without a choice, an
    // Ultrasound variable is supplied if the user has neither; an explicit none removes both. A
    // chosen card keeps the user's own variable for it and drops the other card's.
    struct Case {
        Environment user;
        SoundCard choice;
        bool given;
        Environment expected;
    };
    const std::string gus = "ULTRASND=220,1,1,5,7";
    const std::string sb = "BLASTER=A240 I5 D3";
    const Case cases[] = {
        {{"PATH=/bin"}, SoundCard::none, false, {platform::defaultUltrasnd, "PATH=/bin"}},
        {{sb}, SoundCard::none, false, {sb}},
        {{gus}, SoundCard::none, false, {gus}},
        {{"PATH=/bin"},
         SoundCard::gravisUltrasound,
         true,
         {platform::defaultUltrasnd, "PATH=/bin"}},
        {{sb, gus}, SoundCard::gravisUltrasound, true, {gus}},
        {{"PATH=/bin"}, SoundCard::soundBlaster, true, {platform::defaultBlaster, "PATH=/bin"}},
        {{gus, sb}, SoundCard::soundBlaster, true, {sb}},
        {{gus, "X=1", sb}, SoundCard::none, true, {"X=1"}},
    };
    for (const Case& c : cases) {
        // The comparison includes the order, so a supplied variable has to stand first.
        EXPECT_THAT(platform::soundEnvironment(c.user, c.choice, c.given),
                    ElementsAreArray(c.expected));
    }
}

TEST(SoundCardSettings, ReadTheVariablesAsACardsDriverWould) {
    const auto gus = platform::gravisSettings({"ULTRASND=260,1,1,11,7"});
    ASSERT_TRUE(gus);
    EXPECT_EQ(gus->port, 0x260);
    // A value that cannot be read yields no settings, and the name must match in case.
    EXPECT_FALSE(platform::gravisSettings({"ULTRASND=xyz"}));
    EXPECT_FALSE(platform::gravisSettings({"ultrasnd=240"}));

    // A two-digit IRQ is accepted here, whereas detectSoundDeviceIn falls back to its defaults for
    // I10.
    const auto sb = platform::blasterSettings({"BLASTER=A240 I10 D3 T4"});
    ASSERT_TRUE(sb);
    EXPECT_EQ(sb->port, 0x240);
    EXPECT_EQ(sb->irq, 10u);
    EXPECT_EQ(sb->dma, 3u);
    // Unusable fields keep their defaults; without a port there is no card.
    const auto odd = platform::blasterSettings({"BLASTER=A220 I1 D5"});
    ASSERT_TRUE(odd);
    // Each bad field is replaced by itself: the port stays as given, while I1 becomes 7 and D5
    // becomes 1.
    EXPECT_EQ(odd->irq, 7u);
    EXPECT_EQ(odd->dma, 1u);
    EXPECT_FALSE(platform::blasterSettings({"BLASTER=I5 D1"}));
}

TEST(SoundCards, TheMachineHasTheNamedCardUnlessLeftOut) {
    struct Case {
        Environment environment;
        bool noCard;
        uint16_t port;
        bool answers;
    };
    constexpr uint16_t gravisSelect = 0x240 + hardware::gf1::registerSelectPort;
    constexpr uint16_t blasterWrite = 0x230 + hardware::dsp::writePort;
    // The pairs differ just in noCard, which has to win over a variable naming a card. The last
    // row shows that an empty environment puts no card at 220h.
    const Case cases[] = {
        {{"ULTRASND=240,1,1,11,7"}, false, gravisSelect, true},
        {{"ULTRASND=240,1,1,11,7"}, true, gravisSelect, false},
        {{"BLASTER=A230 I5 D1"}, false, blasterWrite, true},
        {{"BLASTER=A230 I5 D1"}, true, blasterWrite, false},
        {{}, false, 0x220 + hardware::dsp::writePort, false},
    };
    for (const Case& c : cases) {
        platform::MachineSettings settings;
        settings.environment = c.environment;
        settings.noSoundCard = c.noCard;
        platform::Machine machine(settings);
        // An unmapped port reads FFh; the cards answer with something else here.
        EXPECT_EQ(machine.in8(c.port) != 0xFF, c.answers) << c.environment.size() << c.noCard;
    }
}

}  // namespace

namespace {

TEST(SoundCommandLine, CardSettings) {
    const platform::CommandLine line =
        platform::parseCommandLine({"--sound", "sb", "--no-card", "--gus-memory", "512"});
    EXPECT_EQ(line.sound, SoundCard::soundBlaster);
    // soundGiven records that the option was present, the distinction that soundEnvironment takes
    // as its third argument.
    EXPECT_TRUE(line.soundGiven);
    EXPECT_TRUE(line.noSoundCard);
    EXPECT_EQ(line.gravisDramKilobytes, 512u);
    EXPECT_EQ(platform::parseCommandLine({}).gravisDramKilobytes, 1024u);
    // 128 and 2048 lie outside the accepted sizes, 300 lies between them, and "lots" is no number.
    // They have to raise an error and not fall back to the default of 1024.
    for (const char* bad : {"300", "128", "2048", "lots"}) {
        EXPECT_THROW(platform::parseCommandLine({"--gus-memory", bad}), platform::CommandLineError)
            << bad;
    }
}

}  // namespace
