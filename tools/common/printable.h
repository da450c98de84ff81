// Outside text in a message: a file's words, a name, an argument.
#pragma once

#include <string>

namespace tools {

// The text with every byte that a terminal would not show as itself written as \xNN: control
// bytes (NUL, escape, line ends included), DEL, and bytes that are not well-formed UTF-8 or
// that encode a C1 control. Printable ASCII and other UTF-8 stay as they are, backslashes too,
// so that the escaping of an escaped text changes nothing.
std::string printableText(const std::string& text);

}  // namespace tools
