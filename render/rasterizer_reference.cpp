// The plain rasterizer: the set-up state in the working set, one call per span, an indexed pixel
// loop, and every corner converted on its own. The reference for the fast paths.
#include "core/data_space.h"
#include "core/show_state.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"
#include "render/view.h"
#include "render/working_set.h"

namespace {

// All walker and gradient arithmetic wraps in 32 bits.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void step(EdgeWalker& walker, const EdgeSlopes& slopes) {
    walker.x = wrapAdd(walker.x, slopes.dxdy);
    walker.u = wrapAdd(walker.u, slopes.dudy);
    walker.v = wrapAdd(walker.v, slopes.dvdy);
    walker.z = wrapAdd(walker.z, slopes.dzdy);
}

void startAt(EdgeWalker& walker, const ScreenVertex& vertex) {
    walker.x = static_cast<int32_t>(static_cast<uint32_t>(vertex.x) << 16);
    walker.u = vertex.u;
    walker.v = vertex.v;
    walker.z = vertex.z;
}

// Slopes from `from` to `to`; a zero-height edge keeps what it had.
void measureEdge(EdgeSlopes& slopes, const ScreenVertex& from, const ScreenVertex& to) {
    const int32_t height = to.y - from.y;
    if (height == 0) {
        return;
    }
    slopes.dxdy = static_cast<int32_t>(static_cast<uint32_t>(to.x - from.x) << 16) / height;
    slopes.dzdy = wrapSub(to.z, from.z) / height;
    slopes.dudy = wrapSub(to.u, from.u) / height;
    slopes.dvdy = wrapSub(to.v, from.v) / height;
}

// The long edge's value at B's row minus B's: (C - A) x hAB / hAC + A - B. When all three rows
// are equal (hAC = 0, so hAB = 0 too) the long-edge term is 0 and the difference is taken
// between A and B, the two corners that bound the one row drawn.
inline int64_t acrossB(int32_t a, int32_t b, int32_t c, int32_t hAB, int32_t hAC) {
    const int64_t along = hAC == 0 ? 0 : (int64_t{c} - a) * hAB / hAC;
    return along + a - b;
}

void measureGradients(TriangleSetup& t) {
    const int32_t hAB = t.b.y - t.a.y;
    const int32_t hAC = t.c.y - t.a.y;
    const int64_t width = acrossB(t.a.x, t.b.x, t.c.x, hAB, hAC);
    if (width == 0) {
        t.gradients = {0, 0, 0};
        return;
    }
    t.gradients.dudx = static_cast<int32_t>(acrossB(t.a.u, t.b.u, t.c.u, hAB, hAC) / width);
    t.gradients.dvdx = static_cast<int32_t>(acrossB(t.a.v, t.b.v, t.c.v, hAB, hAC) / width);
    t.gradients.dzdx = static_cast<int32_t>(acrossB(t.a.z, t.b.z, t.c.z, hAB, hAC) / width);
}

void nextRow(TriangleSetup& t, const EdgeSlopes& shortEdge) {
    step(t.longSide, t.longEdge);
    step(t.shortSide, shortEdge);
    t.rowOffset += 320;
    t.rowStamp = nextStamp(t.rowStamp);
}

void sortByRow(ScreenVertex& a, ScreenVertex& b) {
    if (a.y >= b.y) {
        const ScreenVertex swap = a;
        a = b;
        b = swap;
    }
}

}  // namespace

void drawSpanReference(uint32_t rowOffset, const EdgeWalker& longSide, const EdgeWalker& shortSide,
                       const SpanGradients& gradients, uint32_t rowStamp, const uint8_t* page) {
    const bool shortFirst = shortSide.x < longSide.x;
    const EdgeWalker& start = shortFirst ? shortSide : longSide;
    const EdgeWalker& end = shortFirst ? longSide : shortSide;
    uint32_t u = static_cast<uint32_t>(start.u);
    uint32_t v = static_cast<uint32_t>(start.v);
    uint32_t value = static_cast<uint32_t>(start.z) + rowStamp;
    uint32_t* depth = depthBuffer();
    uint8_t* frame = regionAt<uint8_t>(region::frameBuffer);
    for (int32_t column = start.x >> 16; column <= end.x >> 16; ++column) {
        const uint32_t index = rowOffset + static_cast<uint32_t>(column);
        if (depth[index] > value) {
            depth[index] = value;
            frame[index] = page[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
        }
        u += static_cast<uint32_t>(gradients.dudx);
        v += static_cast<uint32_t>(gradients.dvdx);
        value += static_cast<uint32_t>(gradients.dzdx);
    }
}

void drawTriangleReference(ScreenVertex a, ScreenVertex b, ScreenVertex c, const uint8_t* page) {
    // Greater-or-equal exchanges: equal rows are exchanged too.
    sortByRow(a, b);
    sortByRow(a, c);
    sortByRow(b, c);

    TriangleSetup& t = renderWork().triangle;
    t.a = a;
    t.b = b;
    t.c = c;
    measureEdge(t.longEdge, a, c);
    measureEdge(t.upperEdge, a, b);
    measureEdge(t.lowerEdge, b, c);
    measureGradients(t);

    t.rowStamp = rowStamp(frameStamp, a.y);
    t.rowOffset = static_cast<uint32_t>(a.y) * 320;
    startAt(t.longSide, a);
    startAt(t.shortSide, a);

    for (int32_t row = a.y; row < b.y; ++row) {
        drawSpanReference(t.rowOffset, t.longSide, t.shortSide, t.gradients, t.rowStamp, page);
        nextRow(t, t.upperEdge);
    }
    startAt(t.shortSide, b);
    for (int32_t row = b.y; row <= c.y; ++row) {
        drawSpanReference(t.rowOffset, t.longSide, t.shortSide, t.gradients, t.rowStamp, page);
        nextRow(t, t.lowerEdge);
    }
}

void drawFacesReference() {
    const RenderWorkingSet& work = renderWork();
    const ClipFace* face = faceListA();
    const ViewVertex* vertices = viewVertices();
    for (uint32_t i = 0; i < work.clippedFaceCount; ++i, ++face) {
        const ViewVertex& a = vertices[face->index[0]];
        const ViewVertex& b = vertices[face->index[1]];
        const ViewVertex& c = vertices[face->index[2]];
        if (!roundsIntoWindow(a) || !roundsIntoWindow(b) || !roundsIntoWindow(c)) {
            continue;
        }
        drawTriangleReference(toScreenVertex(a), toScreenVertex(b), toScreenVertex(c),
                              facePage(face->material));
    }
}
