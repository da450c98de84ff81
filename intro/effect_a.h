// 2D effect A: lens and ring layers of texture 1, with the dissolve picture coming in.
#pragma once

#include <cstdint>

// The part: frames until 12,250 ticks of partStartTick time have passed, then partStartTick
// advances by exactly that.
void playEffectA();

// Per-frame values from the tick count.
struct EffectAFrame {
    uint8_t scroll;
    uint32_t phase;  // 255..1023
};
EffectAFrame effectAFrame(uint32_t tick);

// The full-screen picture for `tick` into FrameBuffer; needs texture 1, both maps and the
// effect's wobble table (buildWobbleTable(effectAWobbleShift)).
inline constexpr int effectAWobbleShift = 9;
// The same picture by the plain per-pixel loop: the reference for the fast loop, and on the
// 386 the loop itself (the smaller code).
void drawEffectAPictureReference(uint32_t tick);
#if defined(__i386__)
inline void drawEffectAPicture(uint32_t tick) {
    drawEffectAPictureReference(tick);
}
#else
void drawEffectAPicture(uint32_t tick);  // effect_layers.cpp
#endif

// DissolvePicture over rows 80..199, each pixel once its NoiseMap threshold is reached.
void drawDissolve(uint32_t elapsedTicks);
