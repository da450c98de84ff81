// The DOS console: 80 columns, the PC character set shown as UTF-8.
//
// Characters overwrite the cell under the cursor, which advances (wrapping after column 80);
// CR goes to column 0, LF down one line in the same column, backspace one column left without
// erasing, tab to the next multiple of 8, bell is silent. The stream that reaches stdout
// reproduces that on a terminal: CR and backspace pass through so a line fills in place, and
// CR followed by LF becomes a single LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The UTF-8 text of a PC character (0Eh is the music-note glyph).
const char* cp437ToUtf8(uint8_t character);

class Console {
  public:
    static constexpr unsigned columns = 80;

    void setEcho(FILE* echo) { echo_ = echo; }
    // The first write to the echo that failed stops the echo (the run goes on): its errno
    // (EPIPE when the reader has gone), 0 while every write succeeded.
    int echoError() const { return echoError_; }
    void write(uint8_t character);
    void write(const char* text, size_t length);
    // A video mode set: the output that follows starts on a fresh line.
    void freshLine();
    // The end of the program: a pending CR goes out, and a line with text gets its line end so
    // that the shell's prompt starts on its own line (only on the echo, not in output()).
    void finish();

    // Everything that reached the echo so far, before finish().
    const std::string& output() const { return output_; }
    // What the screen shows: one string per line, trailing blanks removed.
    std::vector<std::string> lines() const;
    unsigned column() const { return column_; }

  private:
    void emit(const std::string& text);
    void echo(const char* text);
    void flushEcho();
    void echoFailed();
    void emitPendingCarriageReturn();
    void newLine();

    FILE* echo_ = nullptr;
    int echoError_ = 0;
    std::string output_;
    std::vector<std::vector<uint8_t>> screen_{1};  // character codes per line
    unsigned column_ = 0;
    bool pendingCarriageReturn_ = false;
};

}  // namespace platform
