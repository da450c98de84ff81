// The depth buffer's stamp schedule.
#include "render/depth_buffer.h"

uint32_t frameStamp = initialFrameStamp;
int32_t refillRow = 199;

namespace {

void fillRow(int32_t row, uint32_t value) {
    uint32_t* cell = depthBuffer() + row * 320;
#if defined(__i386__)
    // By one string store (the compiler's loop takes four instructions a cell).
    uint32_t cells = 320;
    asm volatile("rep stosl" : "+D"(cell), "+c"(cells) : "a"(value) : "memory");
#else
    for (int32_t x = 0; x < 320; ++x) {
        cell[x] = value;
    }
#endif
}

}  // namespace

void initDepthBuffer() {
    refillRow = 199;
    for (int32_t row = 0; row < 200; ++row) {
        fillRow(row, static_cast<uint32_t>(201 - row) << 24);
    }
}

void stepDepthBuffer() {
    frameStamp = nextStamp(frameStamp);
    fillRow(refillRow, resetCell);
    if (--refillRow < 0) {
        refillRow = 199;
    }
}
