// The DOS console and the PC character set.
#include "pc/console.h"

#include <cerrno>

namespace platform {

namespace {

// Code page 437: the glyphs of 00h..1Fh as the screen shows them, ASCII, then 80h..FFh.
const char* const glyphs[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",  "►",  "◄", "↕",
    "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼", " ", "!", "\"", "#",  "$", "%",
    "&", "'", "(", ")", "*", "+", ",", "-", ".", "/", "0", "1", "2", "3", "4", "5",  "6",  "7", "8",
    "9", ":", ";", "<", "=", ">", "?", "@", "A", "B", "C", "D", "E", "F", "G", "H",  "I",  "J", "K",
    "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[",  "\\", "]", "^",
    "_", "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n",  "o",  "p", "q",
    "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂", "Ç", "ü",  "é",  "â", "ä",
    "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö",  "ò",  "û", "ù",
    "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º",  "¿",  "⌐", "¬",
    "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║",  "╗",  "╝", "╜",
    "╛", "┐", "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═",  "╬",  "╧", "╨",
    "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α",  "ß",  "Γ", "π",
    "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩", "≡", "±", "≥", "≤",  "⌠",  "⌡", "÷",
    "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

constexpr uint8_t bell = 0x07;
constexpr uint8_t backspace = 0x08;
constexpr uint8_t tab = 0x09;
constexpr uint8_t lineFeed = 0x0A;
constexpr uint8_t carriageReturn = 0x0D;

}  // namespace

const char* cp437ToUtf8(uint8_t character) {
    return glyphs[character];
}

void Console::emit(const std::string& text) {
    // The text is recorded before the echo and regardless of it, so a missing or failed stream
    // leaves output_ complete.
    output_ += text;
    echo(text.c_str());
}

void Console::echo(const char* text) {
    if (echo_ != nullptr) {
        // Cleared so that a leftover value from an earlier call is not taken for this failure; if
        // fputs sets none, echoFailed records EIO.
        errno = 0;
        if (fputs(text, echo_) == EOF) {
            echoFailed();
        }
    }
}

void Console::flushEcho() {
    if (echo_ != nullptr) {
        errno = 0;
        if (fflush(echo_) != 0) {
            echoFailed();
        }
    }
}

void Console::echoFailed() {
    echoError_ = errno != 0 ? errno : EIO;
    // With the pointer null, echo and flushEcho do nothing, which keeps the first error from being
    // overwritten.
    echo_ = nullptr;
}

// A CR is held back until the next character shows whether it belongs to a CR LF pair. Every
// character other than LF calls this first, so the CR still reaches the stream ahead of it.
void Console::emitPendingCarriageReturn() {
    if (pendingCarriageReturn_) {
        pendingCarriageReturn_ = false;
        emit("\r");
    }
}

void Console::newLine() {
    screen_.emplace_back();
    column_ = 0;
}

void Console::write(uint8_t character) {
    if (character == lineFeed) {
        // DOS keeps the column on a bare LF; after a CR the pair is one Unix line end.
        const unsigned keep = pendingCarriageReturn_ ? 0 : column_;
        pendingCarriageReturn_ = false;
        std::string text(1, '\n');
        text.append(keep, ' ');
        emit(text);
        newLine();
        // The new row gets as many blanks as the echo did: after "abc" a bare LF leaves three, and
        // the next character lands in column 3.
        screen_.back().assign(keep, ' ');
        column_ = keep;
        return;
    }
    if (character == carriageReturn) {
        // A second CR sends the first and is then held itself, so CR CR LF comes out as "\r\n".
        emitPendingCarriageReturn();
        pendingCarriageReturn_ = true;
        column_ = 0;
        return;
    }
    emitPendingCarriageReturn();
    switch (character) {
        case bell:
            return;
        case backspace:
            if (column_ > 0) {
                --column_;
                emit("\b");
            }
            return;
        case tab:
            // The body runs before the test, so a tab in column 8 moves on to 16 instead of
            // staying. In column 80 the first blank wraps, and the tab ends in column 8 of the
            // next row.
            do {
                write(' ');
            } while (column_ % 8 != 0);
            return;
        default:
            break;
    }
    // The wrap waits for the next printable character: after 80 characters column_ stands at 80. A
    // CR LF at that point therefore ends the full row without leaving an empty one behind it.
    if (column_ >= columns) {
        emit("\n");
        newLine();
    }
    std::vector<uint8_t>& line = screen_.back();
    // The row grows only when writing at its end; after a CR or backspace the cell exists already
    // and is replaced.
    if (line.size() <= column_) {
        line.resize(column_ + 1, ' ');
    }
    line[column_] = character;
    ++column_;
    emit(cp437ToUtf8(character));
}

void Console::write(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        write(static_cast<uint8_t>(text[i]));
    }
    // One flush serves the whole block; the single-character overload leaves its text in the
    // stream's buffer.
    flushEcho();
}

void Console::freshLine() {
    // Stored blanks count as text here, so a row of spaces is also left behind; a row with no
    // cells is reused.
    if (!screen_.back().empty()) {
        // A pending CR would only return to the start of a line that has text.
        pendingCarriageReturn_ = false;
        emit("\n");
        newLine();
    }
    column_ = 0;
    flushEcho();
}

void Console::finish() {
    if (echo_ == nullptr) {
        return;
    }
    // A row with text gets only the newline even when a CR is pending, since the newline ends that
    // row anyway.
    const char* end = !screen_.back().empty() ? "\n" : pendingCarriageReturn_ ? "\r" : "";
    pendingCarriageReturn_ = false;
    echo(end);
    flushEcho();
}

std::vector<std::string> Console::lines() const {
    std::vector<std::string> result;
    for (const std::vector<uint8_t>& line : screen_) {
        size_t end = line.size();
        // Only code 20h is trimmed. Codes 00h and FFh also show as blanks but stay in the line.
        while (end > 0 && line[end - 1] == ' ') {
            --end;
        }
        std::string text;
        for (size_t i = 0; i < end; ++i) {
            text += cp437ToUtf8(line[i]);
        }
        result.push_back(text);
    }
    return result;
}

}  // namespace platform
