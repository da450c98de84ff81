// Pictures per part for the measuring build: the show's own tickCount says which part runs.
#include "dos/runtime/frame_counts.h"

#include "hardware/vga.h"
#include "intro/clock.h"
#include "intro/timeline.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace dos {

namespace {

// The BIOS data area's 32-bit timer count, at linear 46Ch.
constexpr uint32_t biosTicksAddress = 0x46C;
constexpr int parts = 5;
// tickCount at which each part begins, and the show's end.
constexpr const uint32_t (&partStarts)[parts + 1] = partOrigins;
const char* const partNames[parts] = {"scene 1", "effect A", "scene 2", "effect B", "scene 3"};

uint32_t frames[parts];
bool inRetrace = false;
bool started = false;
uint32_t startBiosTicks = 0;
// Zero means that no retrace has been seen yet.
uint32_t titleBiosTicks = 0;
// The longest line takes 50 characters, with two ten-digit numbers and the closing "$", so 64 are
// enough.
char line[64];

uint32_t biosTicks() {
    uint32_t ticks;
    platform::copyFromLowMemory(&ticks, biosTicksAddress, sizeof ticks);
    return ticks;
}

// The digits come out lowest first and are copied back in reverse: 407 is gathered as 7, 0, 4. The
// do loop gives "0" for zero, and ten digits hold the largest 32-bit value.
char* appendNumber(char* at, uint32_t value) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) {
        *at++ = digits[--count];
    }
    return at;
}

// Returns the new end without writing a zero, so calls can be chained; the last text must bring
// the "$".
char* appendText(char* at, const char* text) {
    while (*text != 0) {
        *at++ = *text++;
    }
    return at;
}

}  // namespace

void noteStart() {
    if (!started) {
        started = true;
        startBiosTicks = biosTicks();
    }
}

void countRetrace(uint8_t status) {
    const bool now = hardware::vga::InputStatus::decode(status).verticalRetrace;
    // Only the change into retrace counts, however often the port is read during it.
    if (now && !inRetrace) {
        if (titleBiosTicks == 0) {
            titleBiosTicks = biosTicks();
        }
        for (int part = 0; part < parts; ++part) {
            // The first part whose end lies beyond the tick gets the picture. A tick equal to a
            // boundary belongs to the later part, and one at or past the show's end is not
            // counted.
            if (tickCount < partStarts[part + 1]) {
                ++frames[part];
                break;
            }
        }
    }
    inRetrace = now;
}

void printFrameCounts() {
    char* at = appendText(line, "start-up ");
    at = appendNumber(at, titleBiosTicks - startBiosTicks);
    at = appendText(at, " bios ticks\r\n$");
    platform::dosPrintString(line);
    for (int part = 0; part < parts; ++part) {
        at = appendText(line, partNames[part]);
        at = appendText(at, ": ");
        at = appendNumber(at, frames[part]);
        at = appendText(at, " frames in ");
        // This is the part's length by the timeline, not a measured time.
        at = appendNumber(at, partStarts[part + 1] - partStarts[part]);
        at = appendText(at, " ticks\r\n$");
        platform::dosPrintString(line);
    }
}

}  // namespace dos
