// Triangle set-up, edge walking and the span loop.
#include "render/rasterizer.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

#include "core/data_space.h"
#include "core/float_bits.h"
#include "core/show_state.h"
#include "core/table_regions.h"
#include "platform/math.h"
#include "render/depth_buffer.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/scene_state.h"

#if defined(__i386__) && !defined(__PIC__)
// The 386 row loop's state: a fixed place that it reads and steps with absolute addresses, as
// its span loop needs every register. The offsets are the assembly's. Both sides' x carry their
// row's offset in FrameBuffer (plus 1) above their 16.16 column, so that one addition steps
// both; u and v are kept as their bits 0..23 at offsets that let one read give a register
// with the fraction in its top half, and the span steps likewise.
struct RowLoop386 {
    uint32_t x;                     // 0: the primary side: ((row offset + 1) << 16) + x
    uint32_t otherX;                // 4: the other side, the same way
    uint32_t tie;                   // 8: 1 where the other side starts a row on an equal x
    uint32_t rowDx;                 // 12: the primary side's dxdy plus 320 << 16
    uint32_t otherRowDx;            // 16
    uint32_t value;                 // 20: the primary side's depth value, the row's stamp added
    uint32_t rowDz;                 // 24: its step per row, the stamp's fall folded in
    uint8_t texture[12];            // 28: u at 30 and v at 34, the primary side's
    uint32_t rowDu;                 // 40
    uint32_t rowDv;                 // 44
    uint8_t steps[16];              // 48: du at 50 and dv at 58 (48, 49, 56 and 57 stay 0)
    uint32_t dz;                    // 64
    uint8_t* frameBefore;           // 68: FrameBuffer minus 1 (the offsets' bias)
    uint32_t depthFromFrame;        // 72: a pixel's depth cell address minus 4 x its own address
    const uint8_t* page;            // 76
    uint32_t rows;                  // 80: rows left
    int32_t stampBase;              // 84: the first row's stamp (1..200) minus the rows
    uint32_t stepBase;              // 88: the other side's steps from its corner, plus the rows
    const ScreenVertex* otherFrom;  // 92: the other side's corner
    const EdgeSlopes* otherSlopes;  // 96: and its edge's slopes
    uint32_t count;                 // 100: scratch
    uint8_t* frame;                 // 104: scratch
    const uint8_t* space;           // 108: the data space the two addresses above are for
};
static_assert(offsetof(RowLoop386, texture) == 28 && offsetof(RowLoop386, steps) == 48 &&
              offsetof(RowLoop386, rows) == 80 && offsetof(RowLoop386, space) == 108);
static_assert(offsetof(ScreenVertex, z) == 8 && offsetof(ScreenVertex, u) == 12 &&
              offsetof(ScreenVertex, v) == 16);
static_assert(offsetof(EdgeSlopes, dzdy) == 4 && offsetof(EdgeSlopes, dudy) == 8 &&
              offsetof(EdgeSlopes, dvdy) == 12);
static_assert(region::frameBuffer == 0 && region::depthBuffer == 0x10000);
// What the 386 set-up keeps between its steps. The offsets are the assembly's.
struct Triangle386 {
    EdgeSlopes longEdge, upperEdge, lowerEdge;  // 0, 16, 32: AC, AB, BC
    int32_t upperRows;                          // 48: B.y - A.y
    uint32_t stampA, stampB;                    // 52, 56: the stamps (1..200) of A's and B's rows
    uint32_t longInLoop;                        // 60: 1 where the long side is the primary one
    uint32_t longX;                             // 64: the long side's x on B's row, as the loop's
    int32_t width;                              // 68: across B's row
    ScreenVertex longAtB;                       // 72: the long side's z, u and v on B's row
};
static_assert(offsetof(Triangle386, upperRows) == 48 && offsetof(Triangle386, longAtB) == 72);
extern "C" {
RowLoop386 rowLoop386;
Triangle386 triangle386;
// Draws a triangle, its corners in any order, with the loop's page set: the long edge's slopes
// and the span steps as narrowSlopes computes them (for corners within narrowCorners' bounds).
[[gnu::regparm(3)]] void drawNarrowTriangle386(const ScreenVertex* a, const ScreenVertex* b,
                                               const ScreenVertex* c);
// The same for corners sorted by row, with the long edge's slopes in triangle386 and the span
// steps in the loop.
[[gnu::regparm(3)]] void drawSlopedTriangle386(const ScreenVertex* a, const ScreenVertex* b,
                                               const ScreenVertex* c);
// Draws rowLoop386.rows rows (at least one) from its state and leaves the state at the row
// after the last. A row that the other side starts (its x less than the primary side's, or
// equal where `tie` is 1) takes its start values from the other side's edge.
void drawRows386();
}

// Each pixel: the depth test against the cell at depthFromFrame + 4 x the pixel's address, the
// texel fetched through the index register's two bytes (each stepped by its integer part plus
// the carry out of its fraction, which sits in the top half of another register: the same bits
// 16..23 as the sums of u and v give), the count less one in CX under u's fraction; the steps
// come before each pixel but the first. Pixel for pixel it tests, stores and fetches in the
// plain loop's order, so a page that overlaps the depth buffer reads the same bytes. A row whose
// two sides lie in one column compares their x in full. Each row then steps the primary side
// and the other side's x.
asm(R"(
    .pushsection .text.drawRows386,"ax",@progbits
# The pixel \at columns from EBP.
.macro pixel386 at
    cmpl 4*\at(%edi,%ebp,4), %eax
    jae .Lhidden\@
    movl %eax, 4*\at(%edi,%ebp,4)
    movb (%esi,%ebx), %dl
    movb %dl, \at(%ebp)
.Lhidden\@:
.endm
# One step along the row.
.macro step386
    addl rowLoop386+64, %eax
    addl rowLoop386+48, %ecx
    adcb rowLoop386+52, %bl
    addl rowLoop386+56, %edx
    adcb rowLoop386+60, %bh
.endm
    .globl drawRows386
    .type drawRows386, @function
drawRows386:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    call rows386
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
# The loop itself, for the set-up: every register changes.
rows386:
    movl rowLoop386+76, %esi
    movl rowLoop386+72, %edi
    xorl %ebx, %ebx
1:
    movzwl rowLoop386+2, %eax
    movl rowLoop386+68, %ebp
    addl %eax, %ebp
    movl rowLoop386+28, %ecx
    movw rowLoop386+6, %cx
    movb rowLoop386+32, %bl
    movb rowLoop386+36, %bh
    movl rowLoop386+32, %edx
    subw %ax, %cx
    movl rowLoop386+20, %eax
    ja 3f
    jb 5f
    movl rowLoop386+4, %eax
    subl rowLoop386+8, %eax
    cmpl rowLoop386+0, %eax
    movl rowLoop386+20, %eax
    jae 3f
5:
    movzwl rowLoop386+2, %ecx
    movzwl rowLoop386+6, %eax
    subl %eax, %ecx
    movl %ecx, rowLoop386+100
    addl rowLoop386+68, %eax
    movl %eax, rowLoop386+104
    movl rowLoop386+88, %eax
    subl rowLoop386+80, %eax
    movl rowLoop386+92, %ebx
    movl rowLoop386+96, %ebp
    movl 8(%ebp), %ecx
    imull %eax, %ecx
    addl 12(%ebx), %ecx
    movl 12(%ebp), %edx
    imull %eax, %edx
    addl 16(%ebx), %edx
    imull 4(%ebp), %eax
    addl 8(%ebx), %eax
    movl rowLoop386+84, %ebp
    addl rowLoop386+80, %ebp
    jg 7f
    addl $200, %ebp
7:
    shll $24, %ebp
    addl %ebp, %eax
    movl %edx, %ebx
    shrl $8, %ebx
    andl $0xFF00, %ebx
    movl %ecx, %ebp
    shrl $16, %ebp
    andl $0xFF, %ebp
    orl %ebp, %ebx
    shll $16, %ecx
    orl rowLoop386+100, %ecx
    shll $16, %edx
    movl rowLoop386+104, %ebp
    jmp 3f
3:
    pixel386 0
    shrw $1, %cx
    jc 9f
    jz 6f
2:
    step386
    pixel386 1
    step386
    pixel386 2
    addl $2, %ebp
    decw %cx
    jnz 2b
6:
    movl rowLoop386+12, %eax
    addl %eax, rowLoop386+0
    movl rowLoop386+16, %eax
    addl %eax, rowLoop386+4
    movl rowLoop386+40, %eax
    addl %eax, rowLoop386+30
    movl rowLoop386+44, %eax
    addl %eax, rowLoop386+34
    movl rowLoop386+24, %eax
    addl %eax, rowLoop386+20
    decl rowLoop386+80
    jnz 1b
    ret
9:
    incl %ebp
    step386
    pixel386 0
    testw %cx, %cx
    jnz 2b
    jmp 6b
    .size drawRows386, .-drawRows386
    .popsection
)");

// The set-up: the corners sorted (greater-or-equal exchanges), the long edge's slopes and the
// gradients across B's row (as narrowSlopes computes them, the products (C - A) x hAB in 64
// bits), the short edges' slopes, then the upper part and the lower one, each one call of the
// row loop. Where the long side is the primary side of both parts, its state carries on. In the
// upper part both sides start at A and part at once, so the other side never starts a row.
asm(R"(
    .pushsection .text.drawTriangle386,"ax",@progbits
    .globl drawSlopedTriangle386
    .type drawSlopedTriangle386, @function
    .globl drawNarrowTriangle386
    .type drawNarrowTriangle386, @function
# The long edge's slope of the field at \at and the gradient across B's row from it (ECX the
# height of AC, the width in triangle386+68).
.macro across386 at, slope, gradient
    movl \at(%ebp), %eax
    subl \at(%esi), %eax
    movl %eax, %ebx
    cltd
    idivl %ecx
    movl %eax, triangle386+\slope
    movl %ebx, %eax
    imull triangle386+48
    idivl %ecx
    addl \at(%esi), %eax
    subl \at(%edi), %eax
    cltd
    idivl triangle386+68
    movl %eax, rowLoop386+\gradient
.endm
# The slope of the field at \at of the edge from \from to \to over the height ECX into \slope.
.macro slope386 from, to, at, slope
    movl \at(\to), %eax
    subl \at(\from), %eax
    cltd
    idivl %ecx
    movl %eax, triangle386+\slope
.endm
# The gradient of the field at \at from B to A over the width ECX (all three rows equal).
.macro level386 at, gradient
    movl \at(%esi), %eax
    subl \at(%edi), %eax
    cltd
    idivl %ecx
    movl %eax, rowLoop386+\gradient
.endm
drawSlopedTriangle386:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %eax, %esi
    movl %edx, %edi
    movl %ecx, %ebp
    jmp 40f
drawNarrowTriangle386:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 4(%edx), %ebx
    cmpl %ebx, 4(%eax)
    jl 1f
    xchgl %eax, %edx
1:
    movl 4(%ecx), %ebx
    cmpl %ebx, 4(%eax)
    jl 1f
    xchgl %eax, %ecx
1:
    movl 4(%ecx), %ebx
    cmpl %ebx, 4(%edx)
    jl 1f
    xchgl %edx, %ecx
1:
    movl %eax, %esi
    movl %edx, %edi
    movl %ecx, %ebp
    movl 4(%edi), %eax
    subl 4(%esi), %eax
    movl %eax, triangle386+48
    movl 4(%ebp), %ecx
    subl 4(%esi), %ecx
    jz 30f
    movl (%ebp), %eax
    subl (%esi), %eax
    movl %eax, %ebx
    shll $16, %eax
    cltd
    idivl %ecx
    movl %eax, triangle386+0
    movl %ebx, %eax
    imull triangle386+48
    idivl %ecx
    addl (%esi), %eax
    subl (%edi), %eax
    movl %eax, triangle386+68
    jz 31f
    across386 8, 4, 64
    across386 12, 8, 50
    across386 16, 12, 58
    jmp 40f
# A width of 0 across B's row: the long edge's slopes alone.
31:
    slope386 %esi, %ebp, 8, 4
    slope386 %esi, %ebp, 12, 8
    slope386 %esi, %ebp, 16, 12
32:
    xorl %eax, %eax
    movl %eax, rowLoop386+64
    movl %eax, rowLoop386+50
    movl %eax, rowLoop386+58
    jmp 40f
# All three corners on one row: no long edge; the gradients from A to B.
30:
    movl %ecx, triangle386+0
    movl %ecx, triangle386+4
    movl %ecx, triangle386+8
    movl %ecx, triangle386+12
    movl (%esi), %ecx
    subl (%edi), %ecx
    jz 32b
    level386 8, 64
    level386 12, 50
    level386 16, 58
# The parts. The data space's two addresses first, where it has moved.
40:
    movl flatDataSpace, %eax
    cmpl rowLoop386+108, %eax
    jne 50f
41:
    movzbl frameStamp+3, %eax
    subl 4(%esi), %eax
    jg 1f
    addl $200, %eax
1:
    movl %eax, triangle386+52
    movl 4(%edi), %ecx
    subl 4(%esi), %ecx
    movl %ecx, triangle386+48
    subl %ecx, %eax
    jg 1f
    addl $200, %eax
1:
    movl %eax, triangle386+56
    imull $320, 4(%esi), %ebx
    addl (%esi), %ebx
    incl %ebx
    shll $16, %ebx
    movl %ebx, triangle386+64
    movl $0, triangle386+60
    testl %ecx, %ecx
    jz 45f
    movl (%edi), %eax
    subl (%esi), %eax
    shll $16, %eax
    cltd
    idivl %ecx
    movl %eax, triangle386+16
    movl %ebx, rowLoop386+4
    movl $0, rowLoop386+8
    cmpl triangle386+0, %eax
    jl 42f
    movl $1, triangle386+60
    addl $0x1400000, %eax
    movl %eax, rowLoop386+16
    movl $triangle386+0, %ecx
    jmp 43f
42:
    slope386 %esi, %edi, 8, 20
    slope386 %esi, %edi, 12, 24
    slope386 %esi, %edi, 16, 28
    movl triangle386+0, %eax
    addl $0x1400000, %eax
    movl %eax, rowLoop386+16
    movl $triangle386+16, %ecx
43:
    movl %ebx, %eax
    movl triangle386+52, %edx
    shll $24, %edx
    movl %esi, %ebx
    call 21f
    movl triangle386+48, %eax
    movl triangle386+52, %edx
    pushl %esi
    pushl %edi
    pushl %ebp
    call 22f
    popl %ebp
    popl %edi
    popl %esi
    movl rowLoop386+4, %eax
    cmpl $0, triangle386+60
    je 44f
    movl rowLoop386+0, %eax
44:
    movl %eax, triangle386+64
# The lower part: BC's slopes, then the side that starts B's row is the primary one.
45:
    movl 4(%ebp), %ecx
    subl 4(%edi), %ecx
    jz 46f
    movl (%ebp), %eax
    subl (%edi), %eax
    shll $16, %eax
    cltd
    idivl %ecx
    movl %eax, triangle386+32
    slope386 %edi, %ebp, 8, 36
    slope386 %edi, %ebp, 12, 40
    slope386 %edi, %ebp, 16, 44
    jmp 47f
46:
    movl %ecx, triangle386+32
    movl %ecx, triangle386+36
    movl %ecx, triangle386+40
    movl %ecx, triangle386+44
47:
    imull $320, 4(%edi), %eax
    addl (%edi), %eax
    incl %eax
    shll $16, %eax
    cmpl triangle386+64, %eax
    jae 48f
    movl triangle386+64, %ecx
    movl %ecx, rowLoop386+4
    movl triangle386+0, %ecx
    addl $0x1400000, %ecx
    movl %ecx, rowLoop386+16
    movl $1, rowLoop386+8
    movl %esi, rowLoop386+92
    movl $triangle386+0, rowLoop386+96
    movl triangle386+48, %ecx
    movl %ecx, rowLoop386+88
    movl triangle386+56, %edx
    shll $24, %edx
    movl %edi, %ebx
    movl $triangle386+32, %ecx
    call 21f
    jmp 49f
48:
    movl %eax, rowLoop386+4
    movl triangle386+32, %eax
    addl $0x1400000, %eax
    movl %eax, rowLoop386+16
    movl $0, rowLoop386+8
    movl %edi, rowLoop386+92
    movl $triangle386+32, rowLoop386+96
    movl $0, rowLoop386+88
    cmpl $0, triangle386+60
    jne 49f
    movl triangle386+48, %ecx
    .irp at, 8, 12, 16
    movl triangle386+\at-4, %eax
    imull %ecx, %eax
    addl \at(%esi), %eax
    movl %eax, triangle386+72+\at
    .endr
    movl triangle386+64, %eax
    movl triangle386+56, %edx
    shll $24, %edx
    movl $triangle386+72, %ebx
    movl $triangle386+0, %ecx
    call 21f
49:
    movl 4(%ebp), %eax
    subl 4(%edi), %eax
    incl %eax
    movl triangle386+56, %edx
    call 22f
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
50:
    movl %eax, rowLoop386+108
    leal -1(%eax), %ecx
    movl %ecx, rowLoop386+68
    leal (%eax,%eax,2), %ecx
    negl %ecx
    addl $0x10000, %ecx
    movl %ecx, rowLoop386+72
    jmp 41b
# The primary side: x = EAX, its start values from the corner at EBX plus the stamp EDX, its
# steps per row from the slopes at ECX.
21:
    movl %eax, rowLoop386+0
    movl (%ecx), %eax
    addl $0x1400000, %eax
    movl %eax, rowLoop386+12
    movl 4(%ecx), %eax
    subl $0x01000000, %eax
    movl %eax, rowLoop386+24
    movl 8(%ecx), %eax
    movl %eax, rowLoop386+40
    movl 12(%ecx), %eax
    movl %eax, rowLoop386+44
    movl 8(%ebx), %eax
    addl %edx, %eax
    movl %eax, rowLoop386+20
    movl 12(%ebx), %eax
    movl %eax, rowLoop386+30
    movl 16(%ebx), %eax
    movl %eax, rowLoop386+34
    ret
# A part: EAX rows, the first with the stamp EDX (1..200); the other side's corner, slopes, tie
# and steps before the part already in the loop. A part that reaches the row whose stamp wraps
# to 200 runs as two calls of the loop, the value wrapped after the first.
22:
    movl %edx, %ecx
    subl %eax, %ecx
    movl %ecx, rowLoop386+84
    addl %eax, rowLoop386+88
    cmpl %eax, %edx
    jbe 24f
    movl %eax, rowLoop386+80
    jmp rows386
24:
    subl %edx, %eax
    movl %edx, rowLoop386+80
    addl %eax, rowLoop386+84
    subl %eax, rowLoop386+88
    pushl %eax
    call rows386
    popl %eax
    addl $0xC8000000, rowLoop386+20
    testl %eax, %eax
    jz 25f
    movl %eax, rowLoop386+80
    subl %eax, rowLoop386+84
    addl %eax, rowLoop386+88
    jmp rows386
25:
    ret
    .size drawSlopedTriangle386, .-drawSlopedTriangle386
    .popsection
)");
#endif

namespace {

// value + steps x slope, as `steps` wrapping additions leave it.
inline int32_t stepped(int32_t value, uint32_t steps, int32_t slope) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) +
                                steps * static_cast<uint32_t>(slope));
}

// The steps along a row, constant over a triangle.
struct SpanSteps {
    uint32_t du, dv, dz;
    bool pixelOrder;  // the page overlaps the depth buffer: texels are read pixel by pixel
#if defined(__SSE2__)
    __m128i laneU, laneV, laneZ;  // 0, 1, 2 and 3 steps
    __m128i fourU, fourV, fourZ;  // 4 steps
#endif
};

inline SpanSteps spanSteps(const SpanGradients& gradients, const uint8_t* page) {
    SpanSteps steps;
    // Page 0 (material 0 with the scenes' tables) lies in the depth buffer's last rows, so a
    // span may read texels that it has just written as depth.
    const uint8_t* depthStart = regionAt<uint8_t>(region::depthBuffer);
    steps.pixelOrder =
        page < depthStart + depthBufferCells * sizeof(uint32_t) && page + 0x10000 > depthStart;
    steps.du = static_cast<uint32_t>(gradients.dudx);
    steps.dv = static_cast<uint32_t>(gradients.dvdx);
    steps.dz = static_cast<uint32_t>(gradients.dzdx);
    return steps;
}

#if defined(__SSE2__)
// The steps' lanes for the SSE2 groups.
inline void setLanes(SpanSteps& steps) {
    const auto lanes = [](uint32_t d) {
        return _mm_setr_epi32(0, static_cast<int32_t>(d), static_cast<int32_t>(2 * d),
                              static_cast<int32_t>(3 * d));
    };
    steps.laneU = lanes(steps.du);
    steps.laneV = lanes(steps.dv);
    steps.laneZ = lanes(steps.dz);
    steps.fourU = _mm_set1_epi32(static_cast<int32_t>(4 * steps.du));
    steps.fourV = _mm_set1_epi32(static_cast<int32_t>(4 * steps.dv));
    steps.fourZ = _mm_set1_epi32(static_cast<int32_t>(4 * steps.dz));
}
#endif

// `count` pixels (at least one) of FrameBuffer and depthBuffer from `frame` and `depth` on: a
// pixel is drawn where the stored cell is greater (unsigned) than the value, which then steps
// by the gradient along with u and v.
inline void fillSpanPlain(uint32_t* depth, uint8_t* frame, uint32_t count, uint32_t u, uint32_t v,
                          uint32_t value, const SpanSteps& steps, const uint8_t* page) {
    // Locals throughout: the byte stores into FrameBuffer would otherwise make the compiler
    // reload every stepped value from memory. u is kept shifted left by 8, its texel column in
    // the top byte: the same bits 16..23 step the same way, and need no mask.
    uint32_t column = u << 8;
    const uint32_t dColumn = steps.du << 8;
    const uint32_t dv = steps.dv;
    const uint32_t dz = steps.dz;
    for (uint32_t i = 0; i < count; ++i) {
        if (depth[i] > value) {
            depth[i] = value;
            frame[i] = page[((v >> 8) & 0xFF00) | (column >> 24)];
        }
        column += dColumn;
        v += dv;
        value += dz;
    }
}

#if defined(__i386__) && !defined(__PIC__)
// The 386 loop's steps along a row, constant over a triangle, in its own form: u and v each
// stored two bytes above a zero word, so that a read from the word gives its fraction in the top
// half of a register and the byte above its fraction the texel step.
inline void setSpanSteps386(uint32_t du, uint32_t dv, uint32_t dz) {
    RowLoop386& loop = rowLoop386;
    std::memcpy(&loop.steps[2], &du, sizeof(du));
    std::memcpy(&loop.steps[10], &dv, sizeof(dv));
    loop.dz = dz;
}
#endif

#if defined(__SSE2__)
inline constexpr uint32_t flip = 0x80000000;

// The same four pixels at a time, from u, v and the value of the first four pixels, the value with
// its top bit flipped (unsigned order through signed compares: the cells are flipped too; the
// flip is an addition of 2^31, so the value stays flipped as it steps). The last
// group may reach up to three cells and pixels past the row's end (still inside both buffers,
// as the window ends at column 318 of row 198): those lanes are masked, so they are written back
// as they were.
inline void fillSpanGroups(uint32_t* depth, uint8_t* frame, uint32_t count, __m128i vu, __m128i vv,
                           __m128i flipped, const SpanSteps& steps, const uint8_t* page) {
    const __m128i bias = _mm_set1_epi32(INT32_MIN);
    const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    __m128i left = _mm_set1_epi32(static_cast<int32_t>(count));  // from the group's first pixel
    int32_t pixelsLeft = static_cast<int32_t>(count);
    for (;;) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
        const __m128i flippedCells = _mm_xor_si128(cells, bias);
        const __m128i pass =
            _mm_and_si128(_mm_cmpgt_epi32(left, lane), _mm_cmpgt_epi32(flippedCells, flipped));
        // Where the test passes the value, elsewhere the cell: cells ^ ((cells ^ value) & pass).
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(depth),
            _mm_xor_si128(cells, _mm_and_si128(pass, _mm_xor_si128(flippedCells, flipped))));
        // Bytes of u and v interleaved: the word of a lane's byte 2 of each is the texel's
        // offset, v's texel row above u's column.
        const __m128i low = _mm_unpacklo_epi8(vu, vv);
        const __m128i high = _mm_unpackhi_epi8(vu, vv);
        const uint32_t texels = uint32_t{page[_mm_extract_epi16(low, 2)]} |
                                uint32_t{page[_mm_extract_epi16(low, 6)]} << 8 |
                                uint32_t{page[_mm_extract_epi16(high, 2)]} << 16 |
                                uint32_t{page[_mm_extract_epi16(high, 6)]} << 24;
        const __m128i words = _mm_packs_epi32(pass, pass);
        const uint32_t bytes =
            static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi16(words, words)));
        uint32_t pixels;
        std::memcpy(&pixels, frame, sizeof(pixels));
        pixels ^= (pixels ^ texels) & bytes;
        std::memcpy(frame, &pixels, sizeof(pixels));
        if (pixelsLeft <= 4) {
            return;  // the last group: no steps after it
        }
        vu = _mm_add_epi32(vu, steps.fourU);
        vv = _mm_add_epi32(vv, steps.fourV);
        flipped = _mm_add_epi32(flipped, steps.fourZ);
        left = _mm_sub_epi32(left, four);
        depth += 4;
        frame += 4;
        pixelsLeft -= 4;
    }
}

// The lanes of a row's first four pixels from its start values.
inline __m128i firstLanes(uint32_t value, __m128i lanes) {
    return _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(value)), lanes);
}
#endif

#if defined(__x86_64__) && defined(__SSE2__)
// The groups with AVX-512's masks, where the processor has them (maskedGroups): the unsigned
// depth test by one compare under the lanes within the span, then the cells and the pixels stored
// under its result (the four texels loaded byte by byte into one double word, the first by a
// broadcast, which needs no general register: the processor's gather was slower); the value is
// not flipped. Written in assembly, as the rest of the walk is compiled for SSE2 alone; the
// compiler uses no mask registers there, so k1 and k2 are free. drawSortedByRows draws with them.
alignas(16) constexpr uint32_t laneIndex[4] = {0, 1, 2, 3};
alignas(16) constexpr uint32_t fourLanes[4] = {4, 4, 4, 4};
alignas(16) constexpr uint32_t texelRowBits[4] = {0xFF00, 0xFF00, 0xFF00, 0xFF00};

// One group from u, v and the value in the operands named U, V and Z and the pixels left in the
// row (from the group's first) in `left`: the lanes within the span (k2), the depth test (k1:
// those that pass) and the stores under its result. The texel's offset is (v >> 8) & FF00h |
// (u >> 16) & FFh, by a bitwise select on FF00h.
// clang-format off
#define MASKED_GROUP_STORES(U, V, Z)                               \
    "vpcmpud $6, %[lane], %[left], %%k2\n\t"                       \
    "vpcmpud $1, (%[depth],%[i],4), %[" Z "], %%k1%{%%k2%}\n\t"    \
    "vmovdqu32 %[" Z "], (%[depth],%[i],4)%{%%k1%}\n\t"            \
    "vpsrld $8, %[" V "], %[row]\n\t"                              \
    "vpsrld $16, %[" U "], %[column]\n\t"                          \
    "vpternlogd $0xE4, %[rowBits], %[column], %[row]\n\t"          \
    "vmovq %[row], %[t0]\n\t"                                      \
    "vpextrq $1, %[row], %[t2]\n\t"                                \
    "mov %k[t0], %k[t1]\n\t"                                       \
    "shr $32, %[t0]\n\t"                                           \
    "mov %k[t2], %k[t3]\n\t"                                       \
    "shr $32, %[t2]\n\t"                                           \
    "vpbroadcastb (%[page],%[t1]), %[texels]\n\t"                  \
    "vpinsrb $1, (%[page],%[t0]), %[texels], %[texels]\n\t"        \
    "vpinsrb $2, (%[page],%[t3]), %[texels], %[texels]\n\t"        \
    "vpinsrb $3, (%[page],%[t2]), %[texels], %[texels]\n\t"        \
    "vmovdqu8 %[texels], (%[frame],%[i])%{%%k1%}\n\t"
// The same, then the index advanced and compared with the end.
#define MASKED_GROUP(U, V, Z) MASKED_GROUP_STORES(U, V, Z) \
    "add $4, %[i]\n\t"                                     \
    "cmp %[end], %[i]\n\t"
// clang-format on

// The same lanes for the masked groups, by a product with the lane numbers.
inline void setMaskedLanes(SpanSteps& steps) {
    asm("vpbroadcastd %k[du], %[laneU]\n\t"
        "vpbroadcastd %k[dv], %[laneV]\n\t"
        "vpbroadcastd %k[dz], %[laneZ]\n\t"
        "vpslld $2, %[laneU], %[fourU]\n\t"
        "vpslld $2, %[laneV], %[fourV]\n\t"
        "vpslld $2, %[laneZ], %[fourZ]\n\t"
        "vpmulld %[lane], %[laneU], %[laneU]\n\t"
        "vpmulld %[lane], %[laneV], %[laneV]\n\t"
        "vpmulld %[lane], %[laneZ], %[laneZ]"
        : [laneU] "=&x"(steps.laneU), [laneV] "=&x"(steps.laneV), [laneZ] "=&x"(steps.laneZ),
          [fourU] "=x"(steps.fourU), [fourV] "=x"(steps.fourV), [fourZ] "=x"(steps.fourZ)
        : [du] "r"(steps.du), [dv] "r"(steps.dv), [dz] "r"(steps.dz), [lane] "m"(laneIndex));
}

// Whether the four-pixel groups are the masked ones: the processor has AVX-512F, BW and VL, and the
// system saves their state (XCR0's SSE, AVX, mask and upper register bits). Decided on the first
// triangle.
enum class GroupFill : uint8_t { unknown, sse2, masked };
GroupFill groupFill = GroupFill::unknown;

struct CpuidResult {
    uint32_t eax, ebx, ecx, edx;
};
CpuidResult cpuid(uint32_t leaf) {
    CpuidResult r;
    asm("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(0));
    return r;
}

GroupFill supportedGroupFill() {
    constexpr uint32_t osxsave = 1u << 27;                       // leaf 1, ECX
    constexpr uint32_t needed = 1u << 16 | 1u << 30 | 1u << 31;  // leaf 7, EBX: F, BW, VL
    constexpr uint32_t savedState = 0xE6;                        // XCR0
    if (cpuid(0).eax < 7 || (cpuid(1).ecx & osxsave) == 0) {
        return GroupFill::sse2;
    }
    uint32_t low, high;
    asm("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & savedState) == savedState && (cpuid(7).ebx & needed) == needed ? GroupFill::masked
                                                                                 : GroupFill::sse2;
}

inline bool maskedGroups() {
    if (groupFill == GroupFill::unknown) [[unlikely]] {
        groupFill = supportedGroupFill();
    }
    return groupFill == GroupFill::masked;
}
#endif

inline void fillSpan(uint8_t* space, uint32_t offset, uint32_t count, uint32_t u, uint32_t v,
                     uint32_t value, const SpanSteps& steps, const uint8_t* page) {
#if defined(__SSE2__)
    if (!steps.pixelOrder) {
        fillSpanGroups(reinterpret_cast<uint32_t*>(space + region::depthBuffer) + offset,
                       space + region::frameBuffer + offset, count, firstLanes(u, steps.laneU),
                       firstLanes(v, steps.laneV), firstLanes(value + flip, steps.laneZ), steps,
                       page);
        return;
    }
#endif
#if defined(__i386__) && !defined(__PIC__)
    // One row of the row loop, from column 0 to count - 1 of a row that starts at the offset.
    RowLoop386& loop = rowLoop386;
    setSpanSteps386(steps.du, steps.dv, steps.dz);
    loop.page = page;
    const uintptr_t frame = reinterpret_cast<uintptr_t>(space + region::frameBuffer);
    loop.depthFromFrame =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(space + region::depthBuffer) - 4 * frame);
    loop.frameBefore = reinterpret_cast<uint8_t*>(frame + offset - 1);
    loop.space = nullptr;  // the set-up makes both addresses again
    loop.x = 1u << 16;
    loop.otherX = count << 16;
    loop.tie = 0;
    loop.value = value;
    std::memcpy(&loop.texture[2], &u, sizeof(u));
    std::memcpy(&loop.texture[6], &v, sizeof(v));
    loop.rows = 1;
    drawRows386();
#else
    fillSpanPlain(reinterpret_cast<uint32_t*>(space + region::depthBuffer) + offset,
                  space + region::frameBuffer + offset, count, u, v, value, steps, page);
#endif
}

// A divisor (not zero) for truncated quotients. With SSE2 a product with its reciprocal, taken a
// little above 1 / d, so that n x reciprocal never falls below n / d and, for any 32-bit n,
// stays below the next integer (the excess, under |n / d| x 2^-49, is less than 1 / |d|, the
// least distance from n / d to an integer beyond it): truncated, it is the truncated quotient.
#if defined(__SSE2__)
// Those reciprocals for the divisors of a triangle in the window (heights and widths), computed
// once: a load instead of a division at the head of the set-up's chain of products.
inline constexpr int32_t tabledDivisors = 512;
struct ReciprocalTable {
    double value[2 * tabledDivisors + 1];
    constexpr ReciprocalTable() : value() {
        for (int32_t d = -tabledDivisors; d <= tabledDivisors; ++d) {
            value[d + tabledDivisors] = d == 0 ? 0.0 : (1.0 + 0x1p-50) / d;
        }
    }
};
inline constexpr ReciprocalTable reciprocals{};
#endif

struct Divisor {
#if defined(__SSE2__)
    explicit Divisor(int32_t d)
        : reciprocal(static_cast<uint32_t>(d + tabledDivisors) <= 2 * tabledDivisors
                         ? reciprocals.value[d + tabledDivisors]
                         : (1.0 + 0x1p-50) / d) {}
    int32_t divide(int32_t n) const {
        return static_cast<int32_t>(static_cast<double>(n) * reciprocal);
    }
    // n x m / d truncated, for |n x m| below 2^49 and a quotient within 32 bits, given n / d.
    int32_t divideProduct(int32_t n, int32_t m, int32_t) const {
        return static_cast<int32_t>(static_cast<double>(n) * m * reciprocal);
    }
    double reciprocal;
#else
    explicit Divisor(int32_t d) : d(d) {}
    int32_t divide(int32_t n) const {
        return n / d;
    }
    // q x m + r x m / d with q and r the quotient and remainder of n / d: both parts have the
    // sign of n, so the truncations agree. For |n x m| and |r x m| within 32 bits.
    int32_t divideProduct(int32_t n, int32_t m, int32_t quotient) const {
        return quotient * m + (n - quotient * d) * m / d;
    }
    int32_t d;
#endif
};

#if defined(__SSE2__)
// A corner's y, z, u and v.
inline __m128i rowZUV(const ScreenVertex& corner) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&corner.y));
}

// The slopes from `from` to `to` (dxdy, dzdy, dudy and dvdy) as products with the reciprocal of
// their height, two at a time, each lane rounded as Divisor::divide rounds it.
inline __m128i slopesBy(const ScreenVertex& from, const ScreenVertex& to, __m128d reciprocal) {
    const __m128i along = _mm_sub_epi32(rowZUV(to), rowZUV(from));
    const __m128d xz = _mm_cvtsi32_sd(
        _mm_cvtepi32_pd(along), static_cast<int32_t>(static_cast<uint32_t>(to.x - from.x) << 16));
    const __m128d uv = _mm_cvtepi32_pd(_mm_shuffle_epi32(along, 0xEE));
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(xz, reciprocal)),
                              _mm_cvttpd_epi32(_mm_mul_pd(uv, reciprocal)));
}
#endif

// Slopes from `from` to `to` over a height that is not zero.
inline EdgeSlopes edgeSlopes(const ScreenVertex& from, const ScreenVertex& to, int32_t height) {
#if defined(__SSE2__)
    EdgeSlopes slopes;
    const __m128i paired = slopesBy(from, to, _mm_set1_pd(Divisor(height).reciprocal));
    std::memcpy(&slopes, &paired, sizeof(slopes));
    return slopes;
#else
    const auto difference = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    const Divisor h(height);
    return EdgeSlopes{
        h.divide(static_cast<int32_t>(static_cast<uint32_t>(to.x - from.x) << 16)),
        h.divide(difference(to.z, from.z)),
        h.divide(difference(to.u, from.u)),
        h.divide(difference(to.v, from.v)),
    };
#endif
}

inline EdgeWalker walkerAt(const ScreenVertex& vertex) {
    return EdgeWalker{static_cast<int32_t>(static_cast<uint32_t>(vertex.x) << 16), vertex.u,
                      vertex.v, vertex.z};
}

// The long edge AC's slopes and the span gradients: what a triangle's rows share.
struct TriangleSlopes {
    EdgeSlopes longEdge;  // zero when all three rows are equal
    SpanGradients gradients;
};

// The gradients are measured across B's row: the long edge's value there minus B's,
// (C - A) x hAB / hAC + A - B, over the width there. When all three rows are equal (hAC = 0, so
// hAB = 0 too) the long-edge term is 0 and the difference is taken between A and B, the two
// corners that bound the one row drawn.
inline int64_t acrossB(int32_t a, int32_t b, int32_t c, int32_t hAB, int32_t hAC) {
    const int64_t along = hAC == 0 ? 0 : (int64_t{c} - a) * hAB / hAC;
    return along + a - b;
}

// Any corners, in 64 bits where the products and sums need them.
TriangleSlopes wideSlopes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    TriangleSlopes t{};
    const int32_t hAB = b.y - a.y;
    const int32_t hAC = c.y - a.y;
    if (hAC != 0) {
        t.longEdge = edgeSlopes(a, c, hAC);
    }
    const int64_t width = acrossB(a.x, b.x, c.x, hAB, hAC);
    if (width != 0) {
        t.gradients.dudx = static_cast<int32_t>(acrossB(a.u, b.u, c.u, hAB, hAC) / width);
        t.gradients.dvdx = static_cast<int32_t>(acrossB(a.v, b.v, c.v, hAB, hAC) / width);
        t.gradients.dzdx = static_cast<int32_t>(acrossB(a.z, b.z, c.z, hAB, hAC) / width);
    }
    return t;
}

// Whether a corner's u, v and z lie within +-2^28.
[[gnu::always_inline]] inline bool narrowValues(const ScreenVertex& corner) {
    constexpr uint32_t large = 1u << 28;
    const auto biased = [](int32_t value) { return static_cast<uint32_t>(value) + large; };
    return (biased(corner.u) | biased(corner.v) | biased(corner.z)) < 2 * large;
}

// Whether the corners keep every value of the set-up within 32 bits: columns and rows within
// +-2^14, u, v and z within +-2^28, so that differences stay below 2^29 and the sums across B's
// row below 2^30. The show's corners always are (columns 0..318, rows 0..198, texture
// coordinates within +-4.0 = 2^26, depth values below 2^24).
inline bool narrowCorners(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const auto biased = [](int32_t value, uint32_t bias) {
        return static_cast<uint32_t>(value) + bias;
    };
    constexpr uint32_t small = 1u << 14;
    const uint32_t screen = biased(a.x, small) | biased(a.y, small) | biased(b.x, small) |
                            biased(b.y, small) | biased(c.x, small) | biased(c.y, small);
    return screen < 2 * small && narrowValues(a) && narrowValues(b) && narrowValues(c);
}

#if defined(__SSE2__)
// The slopes and gradients of corners within narrowCorners' bounds without 64-bit divisions:
// (C - A) x hAB / hAC as (C - A) x hAB x the reciprocal of hAC. The products two at a time, each
// lane rounded as the plain code below rounds it: the long edge's x, z, u and v (x scaled by
// 2^16 for the slope, by hAB for the sum across B's row), then the gradients' z, u and v. A
// height or width of 0 takes the table's reciprocal 0, so that they come out 0 without a test.
inline void narrowSlopes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                         EdgeSlopes& longEdge, SpanGradients& gradients) {
    const __m128i aYZUV = rowZUV(a);
    const __m128i alongAC = _mm_sub_epi32(rowZUV(c), aYZUV);
    const int32_t hAB = b.y - a.y;
    const int32_t dx = c.x - a.x;
    const __m128d byHeight = _mm_set1_pd(Divisor(c.y - a.y).reciprocal);
    const __m128d lowZ = _mm_cvtepi32_pd(alongAC);  // lanes y and z
    const __m128d uv = _mm_cvtepi32_pd(_mm_shuffle_epi32(alongAC, 0xEE));
    const __m128i slopes = slopesBy(a, c, byHeight);
    std::memcpy(&longEdge, &slopes, sizeof(longEdge));
    const __m128d rows = _mm_set1_pd(static_cast<double>(hAB));
    const __m128d partXZ = _mm_mul_pd(_mm_mul_pd(_mm_cvtsi32_sd(lowZ, dx), rows), byHeight);
    const __m128i partUV = _mm_cvttpd_epi32(_mm_mul_pd(_mm_mul_pd(uv, rows), byHeight));
    const int32_t width = a.x - b.x + _mm_cvttsd_si32(partXZ);
    // Across B's row: lanes y (unused), z, u and v.
    const __m128i across = _mm_add_epi32(_mm_sub_epi32(aYZUV, rowZUV(b)),
                                         _mm_unpacklo_epi64(_mm_cvttpd_epi32(partXZ), partUV));
    const __m128d byWidth = _mm_set1_pd(Divisor(width).reciprocal);
    const __m128i gradientsZ = _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(across), byWidth));
    const __m128i gradientsUV =
        _mm_cvttpd_epi32(_mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(across, 0xEE)), byWidth));
    // dudx, dvdx, dzdx
    const __m128i ordered = _mm_unpacklo_epi64(gradientsUV, _mm_shuffle_epi32(gradientsZ, 0x55));
    std::memcpy(&gradients, &ordered, sizeof(gradients));
}
#else
// The same with the divisor's divideProduct, given (C - A) / hAC, the long edge's slope.
inline void narrowSlopes(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                         EdgeSlopes& longEdge, SpanGradients& gradients) {
    const int32_t hAB = b.y - a.y;
    const int32_t hAC = c.y - a.y;
    int32_t width = a.x - b.x;
    int32_t acrossU = a.u - b.u, acrossV = a.v - b.v, acrossZ = a.z - b.z;
    longEdge = EdgeSlopes{0, 0, 0, 0};
    if (hAC != 0) {
        const Divisor byHeight(hAC);
        const auto along = [hAB, byHeight](int32_t from, int32_t to, int32_t& slope) {
            const int32_t n = to - from;
            slope = byHeight.divide(n);
            return byHeight.divideProduct(n, hAB, slope);
        };
        acrossU += along(a.u, c.u, longEdge.dudy);
        acrossV += along(a.v, c.v, longEdge.dvdy);
        acrossZ += along(a.z, c.z, longEdge.dzdy);
        longEdge.dxdy =
            byHeight.divide(static_cast<int32_t>(static_cast<uint32_t>(c.x - a.x) << 16));
        width += byHeight.divide((c.x - a.x) * hAB);
    }
    gradients = SpanGradients{0, 0, 0};
    if (width != 0) {
        const Divisor across(width);
        gradients =
            SpanGradients{across.divide(acrossU), across.divide(acrossV), across.divide(acrossZ)};
    }
}
#endif

// One side of a triangle part: the edge it follows and how far along it the part begins.
struct Side {
    const ScreenVertex* from;
    const ScreenVertex* to;
    int32_t height;      // of the edge; 0 only where the side is never stepped
    uint32_t firstStep;  // rows from `from` to the part's first row
};

// u, v and z of a side, `step` rows after `from`. Seldom needed: kept out of the row loops.
[[gnu::noinline]] EdgeWalker sideAt(const Side& side, uint32_t step) {
    EdgeWalker at = walkerAt(*side.from);
    if (step != 0) {
        const EdgeSlopes slopes = edgeSlopes(*side.from, *side.to, side.height);
        at.u = stepped(at.u, step, slopes.dudy);
        at.v = stepped(at.v, step, slopes.dvdy);
        at.z = stepped(at.z, step, slopes.dzdy);
    }
    return at;
}

// The walk through one part of a triangle, its rows from top to bottom. Each row runs from the
// left side to the right one with the left side's u, v and z (on a tie the long side's). Only
// the side expected to be the left one, the primary side, steps its u, v and z; the other side
// steps its x alone. Where the other side is the left one after all (truncated slopes can make
// the sides cross by a pixel near a corner), its values are computed from its edge.
struct Part {
    uint32_t rows;
    EdgeWalker primary;
    EdgeSlopes primarySlopes;
    int32_t otherX;
    int32_t otherDxdy;
    Side other;
    uint32_t stamp;      // the first row's, in the top byte
    uint32_t rowOffset;  // the first row's, row x 320
};

// The stamp `rows` rows below `stamp` (at most 199, so it wraps at most once).
inline uint32_t stampBelow(uint32_t stamp, uint32_t rows) {
    const int32_t top = static_cast<int32_t>(stamp >> 24) - static_cast<int32_t>(rows);
    return static_cast<uint32_t>(top > 0 ? top : top + 200) << 24;
}

// Leaves the part's walkers, stamp and offset as they are after its last row.
inline void finishPart(Part& part) {
    const uint32_t rows = part.rows;
    part.primary.x = stepped(part.primary.x, rows, part.primarySlopes.dxdy);
    part.primary.u = stepped(part.primary.u, rows, part.primarySlopes.dudy);
    part.primary.v = stepped(part.primary.v, rows, part.primarySlopes.dvdy);
    part.primary.z = stepped(part.primary.z, rows, part.primarySlopes.dzdy);
    part.otherX = stepped(part.otherX, rows, part.otherDxdy);
    part.stamp = stampBelow(part.stamp, rows);
    part.rowOffset += rows * 320;
}

template <bool primaryIsLong>
void drawRowsByPixel(const Part& part, const SpanSteps& spanSteps, const uint8_t* page) {
    // Locals throughout: the byte stores into FrameBuffer may alias anything reached through a
    // reference, and would make the compiler reload it on every row.
    uint32_t* const depth = depthBuffer();
    uint8_t* const frame = regionAt<uint8_t>(region::frameBuffer);
    const SpanSteps steps = spanSteps;
    const EdgeSlopes slopes = part.primarySlopes;
    const int32_t otherDxdy = part.otherDxdy;
    EdgeWalker side = part.primary;
    int32_t x = part.otherX;
    uint32_t stamp = part.stamp;
    uint32_t offset = part.rowOffset;
    for (uint32_t row = 0; row < part.rows; ++row) {
        const bool otherStarts = primaryIsLong ? x < side.x : x <= side.x;
        int32_t first = side.x >> 16;
        int32_t last = x >> 16;
        EdgeWalker start = side;
        if (otherStarts) {
            first = x >> 16;
            last = side.x >> 16;
            start = sideAt(part.other, part.other.firstStep + row);
        }
        const uint32_t at = offset + static_cast<uint32_t>(first);
        fillSpanPlain(depth + at, frame + at, static_cast<uint32_t>(last - first) + 1,
                      static_cast<uint32_t>(start.u), static_cast<uint32_t>(start.v),
                      static_cast<uint32_t>(start.z) + stamp, steps, page);
        side.x = stepped(side.x, 1, slopes.dxdy);
        side.u = stepped(side.u, 1, slopes.dudy);
        side.v = stepped(side.v, 1, slopes.dvdy);
        side.z = stepped(side.z, 1, slopes.dzdy);
        x = stepped(x, 1, otherDxdy);
        offset += 320;
        stamp = nextStamp(stamp);
    }
}

// Draws a part's rows and leaves it as after its last row.
template <bool primaryIsLong>
void drawRows(Part& part, const SpanSteps& steps, const uint8_t* page) {
    drawRowsByPixel<primaryIsLong>(part, steps, page);
    finishPart(part);
}

// The x step of an edge, 0 for a height of 0.
inline int32_t edgeDxdy(const ScreenVertex& from, const ScreenVertex& to, int32_t height) {
    return height == 0 ? 0
                       : Divisor(height).divide(
                             static_cast<int32_t>(static_cast<uint32_t>(to.x - from.x) << 16));
}

#if defined(__SSE2__)
// The rows of a triangle by the SSE2 groups, both parts in one walk: the primary side's start
// values as the lanes of a row's first four pixels, stepped from row to row as vectors, the
// row's stamp folded into the depth values.
struct GroupWalk {
    uint32_t* depth;  // both buffers
    uint8_t* frame;
    uintptr_t offset;  // the row's column 0 in both, row x 320
    int32_t x;         // the primary side, 16.16
    int32_t otherX;
    __m128i vu, vv, vz;
    uint32_t row;      // rows from A
    uint32_t stampA;   // A's row's stamp
    uint32_t wrapRow;  // the row whose stamp wraps to 200
};

// The lanes of the primary side at the walk's row from its u, v and z: the stamp as the loop
// leaves it before that row's wrap.
inline void startLanes(GroupWalk& w, uint32_t u, uint32_t v, uint32_t z, const SpanSteps& steps) {
    const uint32_t stamp =
        w.row == w.wrapRow ? stampBelow(w.stampA, w.row) - stampWrap : stampBelow(w.stampA, w.row);
    w.vu = firstLanes(u, steps.laneU);
    w.vv = firstLanes(v, steps.laneV);
    w.vz = firstLanes(z + stamp + flip, steps.laneZ);
}

// `rows` rows (at least one) of a part. Where the other side starts a row (its x less than the
// primary side's, or equal where the primary side is not the long one), the row takes its start
// values from the other side's edge, whose corner `otherFrom` lies `otherFromRow` rows below A:
// stepped by `longSlopes` where the other side is the long edge (the primary side is not), else
// by the slopes that sideAt computes. `sidesCross`: whether that can happen at all.
template <bool primaryIsLong, bool sidesCross>
[[gnu::always_inline]] inline void walkGroups(GroupWalk& w, uint32_t rows, const EdgeSlopes& slopes,
                                              int32_t otherDxdy, const Side& other,
                                              uint32_t otherFromRow, const EdgeSlopes& longSlopes,
                                              const SpanSteps& steps, const uint8_t* page) {
    const int32_t dxdy = slopes.dxdy;
    const __m128i rowU = _mm_set1_epi32(slopes.dudy);
    const __m128i rowV = _mm_set1_epi32(slopes.dvdy);
    const __m128i rowZ =
        _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(slopes.dzdy) - stampStep));
    int32_t x = w.x;
    int32_t otherX = w.otherX;
    __m128i vu = w.vu, vv = w.vv, vz = w.vz;
    uint32_t* const depth = w.depth;
    uint8_t* const frame = w.frame;
    uintptr_t offset = w.offset;
    const uint32_t end = w.row + rows;
    const auto drawRow = [&](uint32_t row) __attribute__((always_inline)) {
        const bool otherStarts = sidesCross && (primaryIsLong ? otherX < x : otherX <= x);
        if (!otherStarts) [[likely]] {
            const int32_t first = x >> 16;
            fillSpanGroups(depth + offset + static_cast<uint32_t>(first),
                           frame + offset + static_cast<uint32_t>(first),
                           static_cast<uint32_t>((otherX >> 16) - first) + 1, vu, vv, vz, steps,
                           page);
        } else {
            const int32_t first = otherX >> 16;
            EdgeWalker start;
            if constexpr (primaryIsLong) {
                start = sideAt(other, row - otherFromRow);
            } else {
                const uint32_t step = row - otherFromRow;
                start = EdgeWalker{0, stepped(other.from->u, step, longSlopes.dudy),
                                   stepped(other.from->v, step, longSlopes.dvdy),
                                   stepped(other.from->z, step, longSlopes.dzdy)};
            }
            fillSpanGroups(
                depth + offset + static_cast<uint32_t>(first),
                frame + offset + static_cast<uint32_t>(first),
                static_cast<uint32_t>((x >> 16) - first) + 1,
                firstLanes(static_cast<uint32_t>(start.u), steps.laneU),
                firstLanes(static_cast<uint32_t>(start.v), steps.laneV),
                firstLanes(static_cast<uint32_t>(start.z) + stampBelow(w.stampA, row) + flip,
                           steps.laneZ),
                steps, page);
        }
        x = stepped(x, 1, dxdy);
        otherX = stepped(otherX, 1, otherDxdy);
        vu = _mm_add_epi32(vu, rowU);
        vv = _mm_add_epi32(vv, rowV);
        vz = _mm_add_epi32(vz, rowZ);
        offset += 320;
    };
    // The rows up to the one whose stamp wraps to 200 (where it lies in this part), then the
    // wrap, then the rest: no test of the row for it.
    uint32_t row = w.row;
    uint32_t stop = w.wrapRow - row < rows ? w.wrapRow : end;
    for (;;) {
        for (; row != stop; ++row) {
            drawRow(row);
        }
        if (stop == end) {
            break;
        }
        vz = _mm_add_epi32(vz, _mm_set1_epi32(static_cast<int32_t>(stampWrap)));
        stop = end;
    }
    w.x = x;
    w.otherX = otherX;
    w.vu = vu;
    w.vv = vv;
    w.vz = vz;
    w.offset = offset;
    w.row = end;
}

// A triangle sorted by row with the long edge's slopes and the span steps (not in pixel order).
void drawSortedByGroups(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                        const EdgeSlopes& longSlopes, const SpanSteps& steps, const uint8_t* page) {
    const int32_t upperRows = b.y - a.y;
    const int32_t lowerRows = c.y - b.y;
    const int32_t longRows = c.y - a.y;
    const uint32_t rowOffset = static_cast<uint32_t>(a.y) * 320;
    GroupWalk w;
    w.depth = depthBuffer();
    w.frame = regionAt<uint8_t>(region::frameBuffer);
    w.offset = rowOffset;
    w.row = 0;
    w.stampA = rowStamp(frameStamp, a.y);
    w.wrapRow = w.stampA >> 24;
    const Side longEdge{&a, &c, longRows, 0};
    int32_t longX = static_cast<int32_t>(static_cast<uint32_t>(a.x) << 16);
    bool longInLanes = false;  // the walk's lanes are the long side's
    if (upperRows != 0) {
        // Both sides leave A; the one with the smaller slope is the left one after the first
        // row, and on the first row they are equal. So the other side never starts a row: the
        // sides part by the difference of their slopes each row, exactly (x and its steps stay
        // within 32 bits for columns within +-2^14, as for any triangle that lies in the
        // buffers), and on the first row A's values start it either way.
        const int32_t upperDxdy = edgeDxdy(a, b, upperRows);
        w.x = longX;
        w.otherX = longX;
        startLanes(w, static_cast<uint32_t>(a.u), static_cast<uint32_t>(a.v),
                   static_cast<uint32_t>(a.z), steps);
        if (upperDxdy < longSlopes.dxdy) {
            walkGroups<false, false>(w, static_cast<uint32_t>(upperRows),
                                     edgeSlopes(a, b, upperRows), longSlopes.dxdy, longEdge, 0,
                                     longSlopes, steps, page);
            longX = w.otherX;
        } else {
            walkGroups<true, false>(w, static_cast<uint32_t>(upperRows), longSlopes, upperDxdy,
                                    Side{&a, &b, upperRows, 0}, 0, longSlopes, steps, page);
            longX = w.x;
            longInLanes = true;
        }
    }

    // The lower part, B's row to C's inclusive: the short side restarts at B.
    const uint32_t rows = static_cast<uint32_t>(lowerRows) + 1;
    const int32_t shortX = static_cast<int32_t>(static_cast<uint32_t>(b.x) << 16);
    if (shortX < longX) {
        const EdgeSlopes lowerSlopes =
            lowerRows != 0 ? edgeSlopes(b, c, lowerRows) : EdgeSlopes{0, 0, 0, 0};
        w.x = shortX;
        w.otherX = longX;
        startLanes(w, static_cast<uint32_t>(b.u), static_cast<uint32_t>(b.v),
                   static_cast<uint32_t>(b.z), steps);
        walkGroups<false, true>(w, rows, lowerSlopes, longSlopes.dxdy, longEdge, 0, longSlopes,
                                steps, page);
    } else {
        if (!longInLanes) {
            const uint32_t at = static_cast<uint32_t>(upperRows);
            startLanes(w, static_cast<uint32_t>(stepped(a.u, at, longSlopes.dudy)),
                       static_cast<uint32_t>(stepped(a.v, at, longSlopes.dvdy)),
                       static_cast<uint32_t>(stepped(a.z, at, longSlopes.dzdy)), steps);
        }
        w.x = longX;
        w.otherX = shortX;
        walkGroups<true, true>(w, rows, longSlopes, edgeDxdy(b, c, lowerRows),
                               Side{&b, &c, lowerRows, 0}, static_cast<uint32_t>(upperRows),
                               longSlopes, steps, page);
    }
}
#endif

#if defined(__x86_64__) && defined(__SSE2__)
// The masked groups' walk by batches of rows. First every row's first pixel, pixel count and
// start values, a batch of rows at a time in vectors (a row's values from its corner and its
// number, as the rows' additions leave them); then every row's first group in one loop, the second
// group of the rows that have one in another, and only then the rest of the rows with more than
// eight pixels, row by row. Only those rows' ends depend on a row's values; a walk row by row takes
// a branch on every row's length. The order of a triangle's pixels does not matter: its rows are
// different rows of the buffers, a row's groups are disjoint, and the page lies in neither buffer
// (a page in the depth buffer is drawn in pixel order, and the frame buffer lies below every
// page).
inline constexpr int32_t batchLanes = 16;  // the rows of a batch, eight for a short triangle
// The window's 199 rows in whole batches, and room for a whole vector's store past the last.
inline constexpr uint32_t batchCapacity =
    (199 + batchLanes - 1) / batchLanes * batchLanes + batchLanes;

// Its fields one after another (the walk addresses them by their distance).
struct RowBatch {
    uint32_t index[batchCapacity];  // the row's first pixel in both buffers
    uint32_t count[batchCapacity];  // its pixels, at least one
    uint32_t u[batchCapacity];      // the first pixel's u, v and value (the row's stamp added)
    uint32_t v[batchCapacity];
    uint32_t z[batchCapacity];
    uint32_t second[batchCapacity];  // the rows with more than four pixels
    uint32_t third[batchCapacity];   // those with more than eight
};
alignas(64) RowBatch rowBatch;

// The first group of every row (where `second`, the second group of the rows in that list), from
// `depth` and `frame` on with the lanes given (the group's pixels within the row and their u, v
// and value steps from the row's first pixel).
template <bool second>
inline void drawGroupOfRows(uint32_t rows, uint32_t* depth, uint8_t* frame, const uint8_t* page,
                            __m128i lane, __m128i laneU, __m128i laneV, __m128i laneZ) {
    uintptr_t j = 0, r, i, t0, t1, t2, t3;
    __m128i vu, vv, vz, left, row, column, texels;
    // clang-format off
#define GROUP_OF_ROW(R, NEXT)                                                      \
    asm volatile(                                                                  \
        "1:\n\t"                                                                   \
        NEXT                                                                       \
        "movl %c[field]*0(%[batch],%[" R "],4), %k[i]\n\t"                         \
        "vpbroadcastd %c[field]*1(%[batch],%[" R "],4), %[left]\n\t"               \
        "vpaddd %c[field]*2(%[batch],%[" R "],4)%{1to4%}, %[laneU], %[vu]\n\t"     \
        "vpaddd %c[field]*3(%[batch],%[" R "],4)%{1to4%}, %[laneV], %[vv]\n\t"     \
        "vpaddd %c[field]*4(%[batch],%[" R "],4)%{1to4%}, %[laneZ], %[vz]\n\t"     \
        MASKED_GROUP_STORES("vu", "vv", "vz")                                      \
        "incl %k[j]\n\t"                                                           \
        "cmpl %k[rows], %k[j]\n\t"                                                 \
        "jb 1b"                                                                    \
        : [j] "+r"(j), [r] "=&r"(r), [i] "=&r"(i), [vu] "=&x"(vu), [vv] "=&x"(vv), \
          [vz] "=&x"(vz), [left] "=&x"(left), [row] "=&x"(row),                    \
          [column] "=&x"(column), [texels] "=&x"(texels), [t0] "=&r"(t0),          \
          [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3)                           \
        : [batch] "r"(&rowBatch), [rows] "r"(rows), [depth] "r"(depth),            \
          [frame] "r"(frame), [page] "r"(page), [lane] "x"(lane),                  \
          [laneU] "x"(laneU), [laneV] "x"(laneV), [laneZ] "x"(laneZ),              \
          [rowBits] "m"(texelRowBits), [field] "i"(sizeof(uint32_t) * batchCapacity) \
        : "cc", "memory")
    if constexpr (second) {
        GROUP_OF_ROW("r", "movl %c[field]*5(%[batch],%[j],4), %k[r]\n\t");
    } else {
        GROUP_OF_ROW("j", "");
    }
#undef GROUP_OF_ROW
    // clang-format on
}

// The groups after the second of each row in the list of those with more than eight pixels, from
// `depth` and `frame` on, eight cells and pixels past the row's first.
inline void drawLonger(uint32_t listed, uint32_t* depth, uint8_t* frame, const uint8_t* page,
                       const SpanSteps& steps, __m128i laneU, __m128i laneV, __m128i laneZ) {
    uintptr_t j = 0, i, end, t0, t1, t2, t3;  // end: the row's number first
    __m128i vu, vv, vz, left, row, column, texels;
    // clang-format off
    asm volatile(
        "1:\n\t"
        "movl %c[field]*6(%[batch],%[j],4), %k[end]\n\t"
        "movl %c[field]*0(%[batch],%[end],4), %k[i]\n\t"
        "vpaddd %c[field]*2(%[batch],%[end],4)%{1to4%}, %[laneU], %[vu]\n\t"
        "vpaddd %c[field]*3(%[batch],%[end],4)%{1to4%}, %[laneV], %[vv]\n\t"
        "vpaddd %c[field]*4(%[batch],%[end],4)%{1to4%}, %[laneZ], %[vz]\n\t"
        "movl %c[field]*1(%[batch],%[end],4), %k[end]\n\t"
        "subl $8, %k[end]\n\t"
        "vpbroadcastd %k[end], %[left]\n\t"
        "addl %k[i], %k[end]\n\t"
        "jmp 3f\n"
        "2:\n\t"
        "vpaddd %[fourU], %[vu], %[vu]\n\t"
        "vpaddd %[fourV], %[vv], %[vv]\n\t"
        "vpaddd %[fourZ], %[vz], %[vz]\n\t"
        "vpsubd %[four], %[left], %[left]\n"
        "3:\n\t"
        MASKED_GROUP("vu", "vv", "vz")
        "jb 2b\n\t"
        "incl %k[j]\n\t"
        "cmpl %k[listed], %k[j]\n\t"
        "jb 1b"
        : [j] "+r"(j), [i] "=&r"(i), [end] "=&r"(end), [vu] "=&x"(vu),
          [vv] "=&x"(vv), [vz] "=&x"(vz), [left] "=&x"(left), [row] "=&x"(row),
          [column] "=&x"(column), [texels] "=&x"(texels), [t0] "=&r"(t0), [t1] "=&r"(t1),
          [t2] "=&r"(t2), [t3] "=&r"(t3)
        : [batch] "r"(&rowBatch), [listed] "r"(listed), [depth] "r"(depth), [frame] "r"(frame),
          [page] "r"(page), [lane] "m"(laneIndex), [four] "m"(fourLanes),
          [laneU] "x"(laneU), [laneV] "x"(laneV), [laneZ] "x"(laneZ),
          [fourU] "x"(steps.fourU), [fourV] "x"(steps.fourV), [fourZ] "x"(steps.fourZ),
          [rowBits] "m"(texelRowBits), [field] "i"(sizeof(uint32_t) * batchCapacity)
        : "cc", "memory");
    // clang-format on
}

// The batches' vectors, by the compiler's vector types: eight lanes of 32 bits for a triangle of
// at most eight rows, sixteen for the others (wider vectors cost more on some processors).
#define AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
template <int lanes>
struct RowLanes {
    typedef uint32_t Bits __attribute__((vector_size(4 * lanes)));
    typedef int32_t Signed __attribute__((vector_size(4 * lanes)));
};

// Every lane the value.
template <typename Bits>
AVX512 inline Bits all(int32_t value) {
    return Bits{} + static_cast<uint32_t>(value);
}
// The lanes stored from `to` on.
template <typename Bits>
AVX512 inline void store(uint32_t* to, Bits values) {
    std::memcpy(to, &values, sizeof(values));
}
// The lanes of `values` where `which` is set, stored one after another from `to` on, and lanes
// past them (the compressing store to memory is slow on some processors); returns how many.
AVX512 inline uint32_t packed(uint32_t* to, RowLanes<16>::Signed which, RowLanes<16>::Bits values) {
    const __mmask16 listed = _mm512_test_epi32_mask(__m512i(which), __m512i(which));
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi32(listed, __m512i(values)));
    return static_cast<uint32_t>(__builtin_popcount(listed));
}
AVX512 inline uint32_t packed(uint32_t* to, RowLanes<8>::Signed which, RowLanes<8>::Bits values) {
    const __mmask8 listed = _mm256_test_epi32_mask(__m256i(which), __m256i(which));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_maskz_compress_epi32(listed, __m256i(values)));
    return static_cast<uint32_t>(__builtin_popcount(listed));
}

// The batch's rows of a triangle sorted by row: their first pixels, counts and start values, and
// the lists of the rows with a second group and a third; their lengths added to
// `seconds` and `thirds`.
template <int lanes>
AVX512 inline void batchRows(const ScreenVertex& a, const ScreenVertex& b, int32_t rows,
                             const EdgeSlopes& longSlopes, const EdgeSlopes& upper,
                             const EdgeSlopes& lower, uint32_t& seconds, uint32_t& thirds) {
    using Bits = typename RowLanes<lanes>::Bits;
    using Signed = typename RowLanes<lanes>::Signed;
    Bits laneNumber;
    for (int i = 0; i < lanes; ++i) {
        laneNumber[i] = static_cast<uint32_t>(i);
    }
    const int32_t upperRows = b.y - a.y;
    const int32_t stampA = static_cast<int32_t>(rowStamp(frameStamp, a.y) >> 24);
    const uint32_t aX = static_cast<uint32_t>(a.x) << 16;
    const uint32_t bX = static_cast<uint32_t>(b.x) << 16;
    RowBatch& batch = rowBatch;
    for (int32_t first = 0; first < rows; first += lanes) {
        const Bits row = laneNumber + static_cast<uint32_t>(first);
        // The short side: from A along AB above B's row, from B along BC from there on.
        const Signed inLower = Signed(row) >= upperRows;
        const Bits shortRow = inLower ? row - static_cast<uint32_t>(upperRows) : row;
        const Bits longX = aX + row * static_cast<uint32_t>(longSlopes.dxdy);
        const Bits shortX = (inLower ? Bits{} + bX : Bits{} + aX) +
                            shortRow * (inLower ? Bits{} + static_cast<uint32_t>(lower.dxdy)
                                                : Bits{} + static_cast<uint32_t>(upper.dxdy));
        const Signed shortStarts = Signed(shortX) < Signed(longX);
        const Signed firstColumn = Signed(shortStarts ? shortX : longX) >> 16;
        const Signed lastColumn = Signed(shortStarts ? longX : shortX) >> 16;
        const Bits count = Bits(lastColumn - firstColumn) + 1;
        store(&batch.index[first], Bits(firstColumn) + (static_cast<uint32_t>(a.y) + row) * 320);
        store(&batch.count[first], count);
        // The rows with a second group, and those with a third.
        const Signed inTriangle = Signed(row) < rows;
        seconds += packed(&batch.second[seconds], inTriangle & (Signed(count) > 4), row);
        thirds += packed(&batch.third[thirds], inTriangle & (Signed(count) > 8), row);
        // The start values: the long side's, or where the short side starts the row, its own:
        // from the corner, the rows from it and the slope of the row's edge.
        const Signed fromB = shortStarts & inLower;
        const Bits startRow = fromB ? shortRow : row;
#define START(field, slope)                              \
    ((fromB ? all<Bits>(b.field) : all<Bits>(a.field)) + \
     startRow * (fromB         ? all<Bits>(lower.slope)  \
                 : shortStarts ? all<Bits>(upper.slope)  \
                               : all<Bits>(longSlopes.slope)))
        store(&batch.u[first], START(u, dudy));
        store(&batch.v[first], START(v, dvdy));
        // The row's stamp: A's minus the row, 200 added where that is 0 or less.
        Signed stamp = stampA - Signed(row);
        stamp = stamp <= 0 ? stamp + 200 : stamp;
        store(&batch.z[first], START(z, dzdy) + (Bits(stamp) << 24));
#undef START
    }
}

// A triangle sorted by row with the long edge's slopes and the masked lanes (not in pixel order).
AVX512 void drawSortedByRows(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             const EdgeSlopes& longSlopes, const SpanSteps& steps,
                             const uint8_t* page) {
    const int32_t rows = c.y - a.y + 1;
    // A height of 0 gives slopes of 0.
    const EdgeSlopes upper = edgeSlopes(a, b, b.y - a.y);
    const EdgeSlopes lower = edgeSlopes(b, c, c.y - b.y);
    uint32_t seconds = 0, thirds = 0;
    if (rows <= 8) {
        batchRows<8>(a, b, rows, longSlopes, upper, lower, seconds, thirds);
    } else {
        batchRows<batchLanes>(a, b, rows, longSlopes, upper, lower, seconds, thirds);
    }
    uint32_t* depth = depthBuffer();
    uint8_t* frame = regionAt<uint8_t>(region::frameBuffer);
    __m128i lane = _mm_load_si128(reinterpret_cast<const __m128i*>(laneIndex));
    __m128i laneU = steps.laneU, laneV = steps.laneV, laneZ = steps.laneZ;
    drawGroupOfRows<false>(static_cast<uint32_t>(rows), depth, frame, page, lane, laneU, laneV,
                           laneZ);
    if (seconds != 0) {
        laneU = _mm_add_epi32(laneU, steps.fourU);
        laneV = _mm_add_epi32(laneV, steps.fourV);
        laneZ = _mm_add_epi32(laneZ, steps.fourZ);
        drawGroupOfRows<true>(seconds, depth + 4, frame + 4, page,
                              _mm_add_epi32(lane, _mm_set1_epi32(4)), laneU, laneV, laneZ);
        if (thirds != 0) {
            drawLonger(thirds, depth + 8, frame + 8, page, steps, _mm_add_epi32(laneU, steps.fourU),
                       _mm_add_epi32(laneV, steps.fourV), _mm_add_epi32(laneZ, steps.fourZ));
        }
    }
}
#undef AVX512
#undef MASKED_GROUP
#undef MASKED_GROUP_STORES
#endif

#if !defined(__i386__) || defined(__PIC__)
// A triangle whose corners are sorted by row (a.y <= b.y <= c.y).
void drawSorted(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                const uint8_t* page, bool narrow) {
    const int32_t upperRows = b.y - a.y;
    const int32_t lowerRows = c.y - b.y;
    const int32_t longRows = c.y - a.y;
    TriangleSlopes slopes;
    if (narrow) {
        narrowSlopes(a, b, c, slopes.longEdge, slopes.gradients);
    } else {
        slopes = wideSlopes(a, b, c);
    }
    const EdgeSlopes& longSlopes = slopes.longEdge;
    SpanSteps steps = spanSteps(slopes.gradients, page);
#if defined(__SSE2__)
    if (!steps.pixelOrder) {
#if defined(__x86_64__)
        if (maskedGroups()) {
            setMaskedLanes(steps);
            drawSortedByRows(a, b, c, longSlopes, steps, page);
            return;
        }
#endif
        setLanes(steps);
        drawSortedByGroups(a, b, c, longSlopes, steps, page);
        return;
    }
#endif
    const Side longEdge{&a, &c, longRows, 0};
    EdgeWalker longSide = walkerAt(a);
    uint32_t stamp = rowStamp(frameStamp, a.y);
    uint32_t rowOffset = static_cast<uint32_t>(a.y) * 320;

    if (upperRows != 0) {
        // Both sides leave A; the one with the smaller slope is the left one after the first
        // row, and on the first row they are equal.
        const int32_t upperDxdy = edgeDxdy(a, b, upperRows);
        if (upperDxdy < longSlopes.dxdy) {
            Part part{static_cast<uint32_t>(upperRows),
                      walkerAt(a),
                      edgeSlopes(a, b, upperRows),
                      longSide.x,
                      longSlopes.dxdy,
                      longEdge,
                      stamp,
                      rowOffset};
            drawRows<false>(part, steps, page);
            longSide = EdgeWalker{part.otherX, stepped(a.u, part.rows, longSlopes.dudy),
                                  stepped(a.v, part.rows, longSlopes.dvdy),
                                  stepped(a.z, part.rows, longSlopes.dzdy)};
            stamp = part.stamp;
            rowOffset = part.rowOffset;
        } else {
            Part part{static_cast<uint32_t>(upperRows), longSide, longSlopes, longSide.x, upperDxdy,
                      Side{&a, &b, upperRows, 0},       stamp,    rowOffset};
            drawRows<true>(part, steps, page);
            longSide = part.primary;
            stamp = part.stamp;
            rowOffset = part.rowOffset;
        }
    }

    // The lower part, B's row to C's inclusive: the short side restarts at B.
    const uint32_t rows = static_cast<uint32_t>(lowerRows) + 1;
    const EdgeWalker shortSide = walkerAt(b);
    if (shortSide.x < longSide.x) {
        const EdgeSlopes lowerSlopes =
            lowerRows != 0 ? edgeSlopes(b, c, lowerRows) : EdgeSlopes{0, 0, 0, 0};
        Part part{
            rows,       shortSide,       lowerSlopes,
            longSide.x, longSlopes.dxdy, Side{&a, &c, longRows, static_cast<uint32_t>(upperRows)},
            stamp,      rowOffset};
        drawRows<false>(part, steps, page);
    } else {
        Part part{rows,
                  longSide,
                  longSlopes,
                  shortSide.x,
                  edgeDxdy(b, c, lowerRows),
                  Side{&b, &c, lowerRows, 0},
                  stamp,
                  rowOffset};
        drawRows<true>(part, steps, page);
    }
}
#endif

[[maybe_unused]] inline void sortByRow(const ScreenVertex*& a, const ScreenVertex*& b) {
    if (a->y >= b->y) {
        const ScreenVertex* swap = a;
        a = b;
        b = swap;
    }
}

#if defined(__x86_64__)
// The three exchanges by conditional moves on the corners and their rows: the order of a face's
// rows is as good as random, so a branch would often be mispredicted. Only the rows that a later
// exchange compares are kept up.
inline void sortByRow(const ScreenVertex*& a, const ScreenVertex*& b, const ScreenVertex*& c) {
    int32_t aRow = a->y, bRow = b->y, cRow = c->y;
    const ScreenVertex* swapCorner;
    int32_t swapRow;
    asm("cmp %k[bRow], %k[aRow]\n\t"  // A and B
        "mov %[a], %[swapCorner]\n\t"
        "cmovge %[b], %[a]\n\t"
        "cmovge %[swapCorner], %[b]\n\t"
        "mov %k[aRow], %k[swapRow]\n\t"
        "cmovge %k[bRow], %k[aRow]\n\t"
        "cmovge %k[swapRow], %k[bRow]\n\t"
        "cmp %k[cRow], %k[aRow]\n\t"  // A and C
        "mov %[a], %[swapCorner]\n\t"
        "cmovge %[c], %[a]\n\t"
        "cmovge %[swapCorner], %[c]\n\t"
        "cmovge %k[aRow], %k[cRow]\n\t"
        "cmp %k[cRow], %k[bRow]\n\t"  // B and C
        "mov %[b], %[swapCorner]\n\t"
        "cmovge %[c], %[b]\n\t"
        "cmovge %[swapCorner], %[c]"
        : [a] "+r"(a), [b] "+r"(b), [c] "+r"(c), [aRow] "+r"(aRow), [bRow] "+r"(bRow),
          [cRow] "+r"(cRow), [swapCorner] "=&r"(swapCorner), [swapRow] "=&r"(swapRow)
        :
        : "cc");
}
#endif

#if defined(__i386__) && !defined(__PIC__)
// Corners beyond narrowCorners' bounds on the 386: the slopes in 64 bits, then the assembly.
[[gnu::noinline]] void drawWide386(const ScreenVertex* a, const ScreenVertex* b,
                                   const ScreenVertex* c) {
    sortByRow(a, b);
    sortByRow(a, c);
    sortByRow(b, c);
    const TriangleSlopes slopes = wideSlopes(*a, *b, *c);
    triangle386.longEdge = slopes.longEdge;
    setSpanSteps386(static_cast<uint32_t>(slopes.gradients.dudx),
                    static_cast<uint32_t>(slopes.gradients.dvdx),
                    static_cast<uint32_t>(slopes.gradients.dzdx));
    drawSlopedTriangle386(a, b, c);
}
#endif

// Greater-or-equal exchanges: equal rows are exchanged too. `narrow`: narrowCorners holds.
inline void drawCorners(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c,
                        const uint8_t* page, bool narrow) {
#if defined(__i386__) && !defined(__PIC__)
    rowLoop386.page = page;
    if (narrow) {
        drawNarrowTriangle386(a, b, c);  // sorts them itself
    } else {
        drawWide386(a, b, c);
    }
#else
#if defined(__x86_64__)
    sortByRow(a, b, c);
#else
    sortByRow(a, b);
    sortByRow(a, c);
    sortByRow(b, c);
#endif
    drawSorted(*a, *b, *c, page, narrow);
#endif
}

}  // namespace

void drawSpan(uint32_t rowOffset, const EdgeWalker& longSide, const EdgeWalker& shortSide,
              const SpanGradients& gradients, uint32_t rowStamp, const uint8_t* page) {
    const bool shortFirst = shortSide.x < longSide.x;
    const EdgeWalker& start = shortFirst ? shortSide : longSide;
    const int32_t first = start.x >> 16;
    const int32_t last = (shortFirst ? longSide.x : shortSide.x) >> 16;
    SpanSteps steps = spanSteps(gradients, page);
#if defined(__SSE2__)
    setLanes(steps);
#endif
    fillSpan(flatDataSpace, rowOffset + static_cast<uint32_t>(first),
             static_cast<uint32_t>(last - first) + 1, static_cast<uint32_t>(start.u),
             static_cast<uint32_t>(start.v), static_cast<uint32_t>(start.z) + rowStamp, steps,
             page);
}

void drawTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const uint8_t* page) {
    drawCorners(&a, &b, &c, page, narrowCorners(a, b, c));
}

bool useMaskedGroups(bool masked) {
#if defined(__x86_64__) && defined(__SSE2__)
    groupFill = masked ? supportedGroupFill() : GroupFill::sse2;
    return groupFill == GroupFill::masked;
#else
    static_cast<void>(masked);
    return false;
#endif
}

namespace {

#if defined(__x86_64__) && defined(__SSE2__)
// The math layer's rounding inline: a 64-bit conversion under the current rounding mode (to
// nearest, ties to even) and its low 32 bits, as the layer's lrint leaves them for any value.
inline int32_t roundedLow(float x) {
    return static_cast<int32_t>(_mm_cvtss_si64(_mm_set_ss(x)));
}
inline int32_t roundedLow(double x) {
    return static_cast<int32_t>(_mm_cvtsd_si64(_mm_set_sd(x)));
}
#elif defined(__i386__)
// The math layer's FISTP in place, for values that are exact in any of the FPU's precisions.
inline int32_t roundedLow(double x) {
    int32_t result;
    asm("fistpl %0" : "=m"(result) : "t"(x) : "st");
    return result;
}
#else
inline int32_t roundedLow(float x) {
    return platform::roundToInt32(x);
}
inline int32_t roundedLow(double x) {
    return platform::roundToInt32(x);
}
#endif

// The bodies of toScreenVertex, roundsIntoWindow and facePage, inline in drawFaces' loop.
[[gnu::always_inline]] inline ScreenVertex screenVertexOf(const ViewVertex& vertex) {
    // The products are exact in double, so each value is rounded once.
    return ScreenVertex{
        roundedLow(vertex.c1) + viewWidth / 2,
        roundedLow(vertex.c0) + viewHeight / 2,
        roundedLow(double{vertex.depth} * double{depthScale}),
        roundedLow(double{vertex.u} * double{texelScale}),
        roundedLow(double{vertex.v} * double{texelScale}),
    };
}

// Whether a corner rounds to a pixel of the window. The clipper leaves every corner inside;
// only degenerate scene data (a camera on its target, a field of view of 0) can bring infinite
// or undefined coordinates this far, and such a triangle would be drawn outside the buffers.
[[gnu::always_inline]] inline bool inWindow(const ViewVertex& vertex) {
    // |c| < limit on the bit patterns: a float's magnitude orders as its low 31 bits, and NaN
    // and infinity lie above every finite limit, as they fail the comparisons of floats.
    const auto within = [](float value, float limit) {
        return (floatBits(value) & 0x7FFFFFFF) < floatBits(limit);
    };
    return within(vertex.c1, viewWidth / 2.0f + 0.5f) &&
           within(vertex.c0, viewHeight / 2.0f + 0.5f);
}

[[gnu::always_inline]] inline const uint8_t* pageOf(int32_t material) {
    // Materials beyond the 9-entry table draw with the first texture.
    const uint32_t index = static_cast<uint32_t>(material);
    return texture(index < 9 ? textureMap[index] : 1);
}

}  // namespace

ScreenVertex toScreenVertex(const ViewVertex& vertex) {
    return screenVertexOf(vertex);
}

bool roundsIntoWindow(const ViewVertex& vertex) {
    return inWindow(vertex);
}

const uint8_t* facePage(int32_t material) {
    return pageOf(material);
}

namespace {

// A corner's screen form and its CornerState from its vertex.
[[gnu::always_inline]] inline void convertCorner(VertexWork& corner, const ViewVertex& vertex) {
    corner.corner = cornerOutsideWindow;
    if (inWindow(vertex)) {
        // Columns and rows in the window are within narrowCorners' bounds.
        corner.screen = screenVertexOf(vertex);
        corner.corner = narrowValues(corner.screen) ? cornerInWindow : cornerInWindowWide;
    }
}

#if defined(__x86_64__)
// convertCorner with the column and row, then z and u, converted two at a time. A corner whose
// values leave narrowValues' bounds (or the 32-bit conversions' range: 80000000h fails them)
// goes through convertCorner again.
[[gnu::always_inline]] inline void convertCornerPacked(VertexWork& corner,
                                                       const ViewVertex& vertex) {
    const __m128 values = _mm_loadu_ps(&vertex.c0);  // c0 c1 depth u
    // inWindow's test on both coordinates at once.
    const __m128i magnitudes = _mm_and_si128(_mm_castps_si128(values), _mm_set1_epi32(0x7FFFFFFF));
    const __m128i limits =
        _mm_setr_epi32(static_cast<int32_t>(floatBits(viewHeight / 2.0f + 0.5f)),
                       static_cast<int32_t>(floatBits(viewWidth / 2.0f + 0.5f)), 0, 0);
    if (_mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(magnitudes, limits))) != 3) {
        corner.corner = cornerOutsideWindow;
        return;
    }
    const __m128i rowColumn =
        _mm_add_epi32(_mm_cvtps_epi32(values), _mm_setr_epi32(viewHeight / 2, viewWidth / 2, 0, 0));
    const __m128i zu = _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(values, values)),
                                                  _mm_setr_pd(depthScale, texelScale)));
    const int32_t v = _mm_cvtsd_si32(
        _mm_mul_sd(_mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(&vertex.v)), _mm_set_sd(texelScale)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&corner.screen),
                     _mm_unpacklo_epi64(_mm_shuffle_epi32(rowColumn, _MM_SHUFFLE(3, 2, 0, 1)), zu));
    corner.screen.v = v;
    // narrowValues on z and u: within +-2^28 where the bits from 28 up are all the sign.
    const int narrowZU = _mm_movemask_ps(
        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srai_epi32(zu, 28), _mm_srai_epi32(zu, 31))));
    corner.corner = cornerInWindow;
    if ((narrowZU & 3) != 3 || static_cast<uint32_t>(v) + (1u << 28) >= (1u << 29)) [[unlikely]] {
        convertCorner(corner, vertex);
    }
}
#endif

#if !defined(__x86_64__)
// The face unless a corner lies outside the window; `states` has bit s set where a corner is in
// CornerState s.
[[gnu::always_inline]] inline void drawFace(const ClipFace& face, const VertexWork* corners,
                                            uint32_t states) {
    if ((states & 1u << cornerOutsideWindow) == 0) {
        drawCorners(&corners[face.index[0]].screen, &corners[face.index[1]].screen,
                    &corners[face.index[2]].screen, pageOf(face.material),
                    (states & 1u << cornerInWindowWide) == 0);
    }
}
#endif

}  // namespace

void drawFaces() {
    const RenderWorkingSet& work = renderWork();
    const ClipFace* faces = faceListA();
    const ViewVertex* vertices = viewVertices();
    VertexWork* corners = vertexWork();
#if defined(__x86_64__)
    // Every vertex in use converted first, in a loop of its own: cheaper here than a test per
    // corner whether it is converted yet, which is hard to predict.
    for (uint32_t i = 0, total = work.vertexTotal; i < total; ++i) {
        convertCornerPacked(corners[i], vertices[i]);
    }
    // The materials' pages once per object; those beyond the table take entry 9 (the first
    // texture, as pageOf gives it).
    const uint8_t* pages[10];
    for (uint32_t material = 0; material < 10; ++material) {
        pages[material] = pageOf(static_cast<int32_t>(material));
    }
    // The states' own bits, ANDed over the corners: bit 0 where all lie in the window, bit 1
    // where all are also narrow.
    static_assert((cornerInWindow & 3) == 3 && (cornerInWindowWide & 3) == 1 &&
                  (cornerOutsideWindow & 3) == 0);
    const ClipFace* const end = faces + work.clippedFaceCount;
    for (const ClipFace* face = faces; face != end; ++face) {
        const VertexWork& a = corners[face->index[0]];
        const VertexWork& b = corners[face->index[1]];
        const VertexWork& c = corners[face->index[2]];
        const uint32_t all = a.corner & b.corner & c.corner;
        if ((all & 1u) != 0) {
            const uint32_t material = static_cast<uint32_t>(face->material);
            drawCorners(&a.screen, &b.screen, &c.screen, pages[material < 9 ? material : 9],
                        (all & 2u) != 0);
        }
    }
#else
    // Each corner in use is converted on its first use: first the marks of every vertex (those
    // of the object and the clipper's) are cleared.
    for (uint32_t i = 0; i < work.vertexTotal; ++i) {
        corners[i].corner = cornerUnknown;
    }
    for (uint32_t i = 0; i < work.clippedFaceCount; ++i) {
        const ClipFace& face = faces[i];
        uint32_t states = 0;
        for (int32_t index : face.index) {
            VertexWork& corner = corners[index];
            if (corner.corner == cornerUnknown) {
                convertCorner(corner, vertices[index]);
            }
            states |= 1u << corner.corner;
        }
        drawFace(face, corners, states);
    }
#endif
}
