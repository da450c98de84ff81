// Frame, screen and palette services: FrameBuffer, the overlay, the retrace and the fade-in.
#include "intro/screen.h"

#include <cstring>

#include "hardware/vga.h"
#include "intro/packed_block.h"
#include "platform/memory.h"
#include "platform/ports.h"

// The seam includes nothing and names its video memory itself: it must be mode 13h's.
static_assert(platform::videoMemoryAddress == hardware::vga::mode13hAddress);
static_assert(platform::videoMemorySize == screenBytes);

namespace {

namespace vga = hardware::vga;

constexpr uint32_t overlayBandRows = 40;
constexpr uint32_t overlayLastRow = screenHeight - 1;

bool inRetrace() {
    return (platform::inPort8(vga::inputStatusPort) & vga::verticalRetraceBit) != 0;
}

}  // namespace

void clearFrameBuffer() {
    std::memset(frameBuffer(), 0, screenBytes);
}

void presentFrame() {
    platform::copyToLowMemory(platform::videoMemoryAddress, frameBuffer(), screenBytes);
}

void waitRetrace() {
    while (inRetrace()) {
    }
    while (!inRetrace()) {
    }
}

void drawOverlay() {
    const uint8_t* __restrict__ overlay = overlayPicture();
    uint8_t* __restrict__ frame = frameBuffer();
#if defined(__i386__)
    // On the 386 four pixels at a time where all four are transparent or none is.
    constexpr uint32_t transparentFour = overlayTransparent * 0x01010101u;
    for (uint32_t i = 0; i < overlayBandRows * screenWidth; i += 4) {
        uint32_t four;
        std::memcpy(&four, overlay + i, sizeof four);
        const uint32_t equal = four ^ transparentFour;  // a zero byte where a pixel is transparent
        if (equal == 0) {
            continue;
        }
        if (((equal - 0x01010101u) & ~equal & 0x80808080u) == 0) {
            std::memcpy(frame + i, &four, sizeof four);
            continue;
        }
        for (uint32_t k = i; k < i + 4; ++k) {
            frame[k] = overlay[k] != overlayTransparent ? overlay[k] : frame[k];
        }
    }
#else
    // Every band pixel is stored, the old one where the overlay's is transparent: no branch,
    // and the compiler may take 16 pixels at a time.
    for (uint32_t i = 0; i < overlayBandRows * screenWidth; ++i) {
        const uint8_t pixel = overlay[i];
        frame[i] = pixel != overlayTransparent ? pixel : frame[i];
    }
#endif
    for (uint32_t row = overlayBandRows; row < overlayLastRow; ++row) {
        const uint32_t left = row * screenWidth;
        const uint32_t right = left + screenWidth - 1;
        frame[left] = overlay[left];
        frame[right] = overlay[right];
    }
    const uint32_t bottom = overlayLastRow * screenWidth;
    std::memcpy(frame + bottom, overlay + bottom, screenWidth);
}

void fadeFromWhite(const uint8_t* palette, uint8_t firstIndex, uint32_t count, uint8_t level) {
    // The faded components reach the DAC in one string write (count is at most 256).
    uint8_t faded[vga::dacBytes];
    uint8_t* out = faded;
    for (const uint8_t* end = palette + 3 * count; palette != end; ++palette) {
        *out++ = fadeComponent(*palette, level);
    }
    platform::outPort8(vga::dacWriteIndexPort, firstIndex);
    platform::outPort8Block(vga::dacDataPort, faded, static_cast<uint32_t>(out - faded));
}

void uploadPalette(const uint8_t* palette, uint8_t firstIndex, uint32_t count) {
    fadeFromWhite(palette, firstIndex, count, 0);
}
