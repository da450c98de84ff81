// The procedural painters of the show's pictures and palettes. Each is deterministic: the same
// build paints the same bytes. `contenttool paint-pictures DIR` writes their results as the
// editable source PNGs of data/pictures/.
#pragma once

#include "tools/art/picture_items.h"
#include "tools/common/png_image.h"

namespace art {

// Title screen, 320x200 with its own 256 colours.
tools::IndexedImage paintTitle();

// The overlay frame in colours 240..255: the top band on a transparent F0h background, the side
// lines and the bottom line.
tools::IndexedImage paintOverlay();

// A 128x128 swatch (16x16 cells of 8x8, cell i = palette entry i) carrying an effect's palette
// in DAC order; entries 240..255 are the overlay's colours.
tools::IndexedImage paintEffectPalette(Effect effect);

// A 128x128 picture of 16x16 cells of 8x8, cell i in palette entry i.
tools::IndexedImage paletteSwatch(const tools::Palette& palette);

// The dissolve picture in F0h..FFh (FFh transparent), credits and greetings in rows 80..199,
// previewed with effect A's DAC entries 1..15 at F0h..FEh.
tools::IndexedImage paintDissolve();

}  // namespace art
