// A 5x7 pixel font for the pictures' lettering: capitals, digits and punctuation (small letters
// are drawn as capitals).
#pragma once

#include <functional>
#include <string>

namespace art {

inline constexpr int glyphWidth = 5;
inline constexpr int glyphHeight = 7;

// True when the glyph of `character` has its pixel (x, y) set (x 0..4, y 0..6). Characters
// without a glyph are blank.
bool glyphPixel(char character, int x, int y);

// Advance of one character at `scale`, spacing included, and the width of a whole text.
int characterAdvance(int scale);
int textWidth(const std::string& text, int scale);

// Calls plot(x, y) for every set pixel of `text` drawn from (left, top), each font pixel a
// scale x scale square.
void drawText(const std::string& text, int left, int top, int scale,
              const std::function<void(int, int)>& plot);

}  // namespace art
