// Escaping the bytes of outside text that a terminal would act on or hide.
#include "tools/common/printable.h"

#include <cstdint>

namespace tools {

namespace {

// The length of the well-formed UTF-8 sequence of a printable character at `at`, or 0.
size_t printableSequence(const std::string& text, size_t at) {
    // char may be signed; the range tests below need values 0..255.
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F) {
        return 1;
    }
    // C0 and C1 could start only overlong forms, F5 and above only codes past 10FFFF; continuation
    // bytes cannot lead. All of these give 0.
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(at + i) & 0x3F);
    }
    // Indexed by length: the smallest code that needs that many bytes. E0 80 AF decodes to 0x2F,
    // below 0x800, and is refused.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = code < least[length];
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1Control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1Control || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

std::string printableText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const size_t length = printableSequence(text, at); length > 0) {
            result.append(text, at, length);
            at += length;
            continue;
        }
        // Only one byte is escaped before the scan resumes, so a broken sequence does not swallow
        // the good text after it: E2 41 becomes "\xe2A".
        const char digits[] = "0123456789abcdef";
        const auto byte = static_cast<uint8_t>(text[at]);
        result += "\\x";
        result += digits[byte >> 4];
        result += digits[byte & 15];
        ++at;
    }
    return result;
}

}  // namespace tools
