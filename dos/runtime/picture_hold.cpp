// The picture build's clock: the harness's script, on the real machine.
#include "dos/runtime/picture_hold.h"

#include "hardware/pic.h"
#include "hardware/vga.h"
#include "intro/clock.h"
#include "platform/dos.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "pmi/services.h"

namespace dos {

namespace {

constexpr int ticksPerRetrace = 401;  // as dos/harness/scripted_pc.cpp
constexpr uint32_t commandTail = 0x81;

bool inRetrace = false;
// The command line is read once, at the first retrace.
bool targetRead = false;
bool holdNext = false;
uint32_t target = 0;

// The decimal number on the command line (PSP offset 81h).
uint32_t targetTick() {
    // From offset 81h, 127 bytes reach exactly to the end of the 256-byte PSP.
    char tail[127];
    const uint32_t psp = uint32_t{platform::dosProgramSegmentPrefix()} * 16;
    platform::copyFromLowMemory(tail, psp + commandTail, sizeof tail);
    uint32_t value = 0;
    for (const char c : tail) {
        if (c == '\r') {
            break;
        }
        // Other characters are passed over, so " 401" gives 401 and a tail without digits gives 0.
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<uint32_t>(c - '0');
        }
    }
    return value;
}

}  // namespace

uint8_t holdMask(uint8_t mask) {
    // A set bit masks its line, so the timer's own interrupt stays off and the calls in
    // holdRetrace() move the clock.
    return mask | hardware::pic::maskBit(0);
}

void holdRetrace(uint8_t status) {
    const bool now = hardware::vga::InputStatus::decode(status).verticalRetrace;
    if (now && !inRetrace) {
        if (!targetRead) {
            targetRead = true;
            target = targetTick();
        }
        // Stops one retrace after the match, because at the matching tick the picture is only
        // about to be shown.
        if (holdNext) {
            for (;;) {
            }
        }
        // The match must be exact, and the clock moves 401 ticks per retrace, so a target between
        // two steps is never held.
        holdNext = tickCount == target;
        // As from the interrupt: with interrupts disabled.
        const bool enabled = platform::interruptsEnabled();
        platform::disableInterrupts();
        // Fetched at each retrace, so a handler installed later is picked up.
        const pmi::InterruptHandler timer = pmi::getVector(pmi::masterIrqVector);
        for (int i = 0; i < ticksPerRetrace; ++i) {
            timer();
        }
        // Interrupts come back on only if they were on before.
        if (enabled) {
            platform::enableInterrupts();
        }
    }
    inRetrace = now;
}

}  // namespace dos
