// showTitlePicture: the picture and its palette, then the wait for a key.
#include "intro/title_picture.h"

#include <cstring>

#include "data/embedded.h"
#include "intro/pc_ports.h"
#include "intro/screen.h"
#include "platform/bios.h"
#include "platform/memory.h"
#include "platform/ports.h"

void showTitlePicture() {
    const uint8_t* image = embeddedItem(EmbeddedItemId::titleImage);
    platform::biosSetVideoMode(platform::videoModeGraphics320x200);
    std::memcpy(platform::videoMemory(), image + titlePixelsOffset, screenBytes);
    uploadPalette(image + titlePaletteOffset, 0, 256);
    while ((platform::inPort8(pcPort::keyboardData) & pcPort::releaseBit) != 0) {
    }
}
