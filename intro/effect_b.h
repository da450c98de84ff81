// 2D effect B: two polar layers of texture 1 turning against each other.
#pragma once

#include <cstdint>

// The part: frames until 10,000 ticks of partStartTick time have passed, then partStartTick
// advances by exactly that.
void playEffectB();

// Per-frame values from the tick count.
struct EffectBFrame {
    uint8_t turn;  // 0..127
    uint8_t scroll;
    uint32_t phase;  // 255..1023
};
EffectBFrame effectBFrame(uint32_t tick);

// The full-screen picture for `tick` into FrameBuffer; needs texture 1, the polar map and the
// effect's wobble table (buildWobbleTable(effectBWobbleShift)).
inline constexpr int effectBWobbleShift = 11;
// The same picture by the plain per-pixel loop: the reference for the fast loop, and on the
// 386 the loop itself (the smaller code).
void drawEffectBPictureReference(uint32_t tick);
#if defined(__i386__)
inline void drawEffectBPicture(uint32_t tick) {
    drawEffectBPictureReference(tick);
}
#else
void drawEffectBPicture(uint32_t tick);  // effect_layers.cpp
#endif
