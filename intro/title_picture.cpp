// showTitlePicture: the picture and its palette, then the wait for a key.
#include "intro/title_picture.h"

#include <cstring>

#include "data/embedded.h"
#include "hardware/keyboard.h"
#include "intro/screen.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/ports.h"

void showTitlePicture() {
    const uint8_t* image = embeddedItem(EmbeddedItemId::titleImage);
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    platform::copyToLowMemory(platform::videoMemoryAddress, image + titlePixelsOffset, screenBytes);
    uploadPalette(image + titlePaletteOffset, 0, 256);
    // Any make code ends the wait. 00h is none: some machines read it from the keyboard port
    // before the first key.
    for (;;) {
        const uint8_t code = platform::inPort8(hardware::keyboard::dataPort);
        if (code != 0 && (code & hardware::keyboard::releaseBit) == 0) {
            break;
        }
    }
}
