// The DOS console: character set, cursor movement and what reaches stdout.
#include "pc/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::Console;

// Passing the size along keeps control bytes such as \b and \r as ordinary input for the console
// to act on.
void print(Console& console, const std::string& text) {
    console.write(text.data(), text.size());
}

TEST(Console, TranslatesThePcCharacterSetToUtf8) {
    struct Case {
        uint8_t code;
        const char* utf8;
    };
    for (const Case c :
         {Case{0x0E, "♫"}, Case{'A', "A"}, Case{0x82, "é"}, Case{0xC4, "─"}, Case{0xDB, "█"},
          Case{0xE1, "ß"}, Case{0x01, "☺"}, Case{0x7F, "⌂"}, Case{0xFF, " "}}) {
        // int{} makes a failure print the code as a number; a uint8_t would be streamed as a
        // character.
        EXPECT_STREQ(platform::cp437ToUtf8(c.code), c.utf8) << int{c.code};
    }
}

TEST(Console, CarriageReturnAndLineFeedBecomeOneUnixLineEnd) {
    Console console;
    print(console, "one\r\ntwo\r\n");
    EXPECT_EQ(console.output(), "one\ntwo\n");
    // The last, empty string is the line the cursor stands on after the final line feed.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"one", "two", ""}));
}

TEST(Console, ProgressLineFillsInPlaceWithBackspaceAndOverwrite) {
    Console console;
    // 18 backspaces step over the closing bracket and the 17 dots, which puts the cursor on the
    // first dot.
    print(console, "lumenstorm [.................]" + std::string(18, '\b'));
    for (int i = 0; i < 8; ++i) {
        console.write(0x0E);
    }
    for (int i = 0; i < 9; ++i) {
        console.write('o');
    }
    // 8 notes and 9 letters cover exactly the 17 dots, so the bracket is never rewritten. Each
    // note takes one column although its UTF-8 form has three bytes.
    const std::string filled = "lumenstorm [♫♫♫♫♫♫♫♫ooooooooo]";
    EXPECT_EQ(console.lines(), std::vector<std::string>{filled});
    // The terminal sees the backspaces and redraws over the dots.
    EXPECT_EQ(console.output(),
              "lumenstorm [.................]" + std::string(18, '\b') + "♫♫♫♫♫♫♫♫ooooooooo");
    // A mode set then starts a fresh line for what follows.
    console.freshLine();
    // The cursor stood on the closing bracket, so without the fresh line this text would overwrite
    // it.
    print(console, "bye\r\n");
    EXPECT_EQ(console.lines(), (std::vector<std::string>{filled, "bye", ""}));
}

TEST(Console, CursorMovesAsOnDos) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
        std::string output;
    };
    // The output column shows how moves reach a terminal. After a bare LF the kept column becomes
    // two blanks, a tab from column 1 becomes the seven blanks up to column 8, and a bell or a
    // backspace at column 0 sends nothing. The 81st character brings its own line end.
    const std::vector<Case> cases = {
        {"CR alone returns to column 0 and overwrites", "abc\rX", {"Xbc"}, "abc\rX"},
        {"backspace at column 0 stays", "\bz", {"z"}, "z"},
        {"bare LF keeps the column", "ab\ncd", {"ab", "  cd"}, "ab\n  cd"},
        {"tab goes to the next multiple of 8", "a\tb", {"a       b"}, "a       b"},
        {"bell is silent", "a\ab", {"ab"}, "ab"},
        {"column 80 wraps",
         std::string(81, 'x'),
         {std::string(80, 'x'), "x"},
         std::string(80, 'x') + "\nx"},
    };
    for (const Case& c : cases) {
        Console console;
        print(console, c.input);
        EXPECT_EQ(console.lines(), c.lines) << c.name;
        EXPECT_EQ(console.output(), c.output) << c.name;
    }
}

TEST(Console, FreshLineOnlyWhenTheLineHasText) {
    Console atStart;
    print(atStart, "done\r\n");
    // The CR and LF already left the cursor on an empty line, so a second line end here would show
    // as a blank line.
    atStart.freshLine();
    EXPECT_EQ(atStart.output(), "done\n");

    // A CR left the cursor at the start of a line that has text: the next text must not
    // overwrite it.
    Console afterReturn;
    print(afterReturn, "progress\r");
    afterReturn.freshLine();
    print(afterReturn, "farewell");
    EXPECT_EQ(afterReturn.lines(), (std::vector<std::string>{"progress", "farewell"}));
    EXPECT_EQ(afterReturn.output(), "progress\nfarewell");
}

TEST(Console, FinishEndsAnOpenLineOnlyOnTheEcho) {
    FILE* echo = tmpfile();
    ASSERT_NE(echo, nullptr);
    Console console;
    console.setEcho(echo);
    print(console, "!! report");
    console.finish();
    // output() keeps the text as printed; the closing line end appears only in the echo stream
    // read back below.
    EXPECT_EQ(console.output(), "!! report");
    // A stream just written to must be repositioned before it is read.
    rewind(echo);
    char buffer[64] = {};
    const size_t got = fread(buffer, 1, sizeof buffer - 1, echo);
    EXPECT_EQ(std::string(buffer, got), "!! report\n");
    fclose(echo);
}

}  // namespace
