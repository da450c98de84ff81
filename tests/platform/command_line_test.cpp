// The host program's options.
#include "linux/command_line.h"

#include <gtest/gtest.h>

namespace {

using platform::parseCommandLine;

TEST(CommandLine, ParsesEveryOption) {
    const platform::CommandLine line =
        parseCommandLine({"--headless", "--record", "out", "--keys", "2000:space,45000:esc",
                          "--memory", "2940", "--sound", "sb", "--fullscreen", "--scale", "4"});
    EXPECT_TRUE(line.headless);
    EXPECT_TRUE(line.fullscreen);
    EXPECT_EQ(line.recordDirectory, "out");
    ASSERT_EQ(line.keys.size(), 2u);
    EXPECT_EQ(line.keys[0].timeNs, 2'000'000'000u);
    EXPECT_EQ(line.keys[0].scanCode, 0x39);
    EXPECT_EQ(line.keys[1].timeNs, 45'000'000'000u);
    EXPECT_EQ(line.keys[1].scanCode, 0x01);
    EXPECT_EQ(line.memoryKilobytes, 2940u);
    EXPECT_EQ(line.sound, platform::SoundCard::soundBlaster);
    EXPECT_EQ(line.scale, 4);
    EXPECT_EQ(parseCommandLine({"--sound", "gus"}).sound, platform::SoundCard::gravisUltrasound);
    EXPECT_EQ(parseCommandLine({}).memoryKilobytes, 15u * 1024);
    EXPECT_TRUE(parseCommandLine({"--help"}).help);
}

TEST(CommandLine, TakesAValueAfterAnEqualsSign) {
    const platform::CommandLine line =
        parseCommandLine({"--record=out=1", "--memory=2940", "--keys=2000:space", "--scale", "2"});
    EXPECT_EQ(line.recordDirectory, "out=1");
    EXPECT_EQ(line.memoryKilobytes, 2940u);
    ASSERT_EQ(line.keys.size(), 1u);
    EXPECT_EQ(line.scale, 2);
    EXPECT_EQ(parseCommandLine({"--from-part", "3"}).fromPart, 3);
    // A window run from a part presses the title's key itself, as a headless run does.
    const auto keys = platform::machineSettings(parseCommandLine({"--from-part=3"}), {}).keys;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_TRUE(keys[0].afterTitle);
}

TEST(CommandLine, RejectsBadArgumentsNamingThem) {
    struct Case {
        std::vector<std::string> arguments;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {{"--memory"}, "--memory needs a value"},
        {{"--memory", "12x"}, "\"12x\""},
        {{"--memory", "-5"}, "\"-5\""},
        {{"--memory", "99999999999"}, "\"99999999999\""},
        {{"--sound", "adlib"}, "\"adlib\""},
        {{"--scale", "0"}, "\"0\""},
        {{"--keys", "2000"}, "\"2000\""},
        {{"--keys", "2000:nokey"}, "\"nokey\""},
        {{"--keys", "x:esc"}, "\"x\""},
        {{"--keys", "1000:esc,"}, "\"\""},
        {{"--window"}, "\"--window\""},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--memory="}, "\"\""},
        {{"--record="}, "--record needs a directory"},
        // A key after an hour would keep a headless run at the title for days of virtual time.
        {{"--keys", "3600001:space"}, "\"3600001\" is not a time in milliseconds (0..3600000)"},
        {{"--keys", "1099511627776:space"}, "\"1099511627776\""},
        // An option in the place of a value is the value left out.
        {{"--record", "--keys", "1000:esc"}, "--record needs a value, not the option \"--keys\""},
        // Unprintable bytes are escaped: the terminal shows them, it does not act on them.
        {{"--keys",
          "1000:sp\x01"
          "ace"},
         "unknown key \"sp\\x01ace\""},
        {{"--sound", "g\x1b[31mus"}, "\"g\\x1b[31mus\""},
    };
    for (const Case& c : cases) {
        try {
            parseCommandLine(c.arguments);
            ADD_FAILURE() << c.arguments[0] << " accepted";
        } catch (const platform::CommandLineError& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << error.what();
        }
    }
}

}  // namespace
