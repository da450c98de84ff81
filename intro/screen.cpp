// Frame, screen and palette services: FrameBuffer, the overlay, the retrace and the fade-in.
#include "intro/screen.h"

#include <cstring>

#include "core/copy_bytes.h"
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

namespace {

// The opaque runs of the band, in order: at most one for every two pixels.
struct OverlayRuns {
    uint32_t count;
    struct Run {
        uint16_t start;  // offset in the band, 0..12,799
        uint16_t length;
    } run[overlayBandRows * screenWidth / 2];
};
static_assert(sizeof(OverlayRuns) <= region::overlayRunsEnd - region::overlayRuns);

OverlayRuns& overlayRuns() {
    return *regionAt<OverlayRuns>(region::overlayRuns);
}

}  // namespace

void prepareOverlay() {
    const uint8_t* overlay = overlayPicture();
    OverlayRuns& runs = overlayRuns();
    OverlayRuns::Run* run = runs.run;
    for (uint32_t i = 0; i < overlayBandRows * screenWidth;) {
        const uint32_t start = i;
        while (i < overlayBandRows * screenWidth && overlay[i] != overlayTransparent) {
            ++i;
        }
        if (i != start) {
            *run++ = {static_cast<uint16_t>(start), static_cast<uint16_t>(i - start)};
        }
        ++i;  // past a transparent pixel
    }
    runs.count = static_cast<uint32_t>(run - runs.run);
}

void drawOverlay() {
    const uint8_t* overlay = overlayPicture();
    uint8_t* frame = frameBuffer();
    // The band's opaque pixels, run by run; the transparent ones are left as they are.
    const OverlayRuns& runs = overlayRuns();
    for (uint32_t k = 0; k < runs.count; ++k) {
        const uint32_t start = runs.run[k].start;
        copyBytes(frame + start, overlay + start, runs.run[k].length);
    }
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
