// Triangle set-up, edge walking and the span loop.
#include "render/rasterizer.h"

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/table_regions.h"
#include "platform/math.h"
#include "render/depth_buffer.h"
#include "render/view.h"
#include "render/working_set.h"

namespace {

// One row from its first pixel: `count` cells and pixels, u, v and the depth value stepping by
// the gradients.
inline void fillSpan(uint32_t* depth, uint8_t* frame, uint32_t count, uint32_t u, uint32_t v,
                     uint32_t value, const SpanGradients& gradients, const uint8_t* page) {
    // Locals throughout: the byte stores into FrameBuffer would otherwise make the compiler
    // reload every stepped value from memory.
    const uint32_t du = static_cast<uint32_t>(gradients.dudx);
    const uint32_t dv = static_cast<uint32_t>(gradients.dvdx);
    const uint32_t dz = static_cast<uint32_t>(gradients.dzdx);
    for (uint32_t i = 0; i < count; ++i) {
        if (depth[i] > value) {
            depth[i] = value;
            frame[i] = page[((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF)];
        }
        u += du;
        v += dv;
        value += dz;
    }
}

// Slopes from `from` to `to` over a height that is not zero.
inline EdgeSlopes edgeSlopes(const ScreenVertex& from, const ScreenVertex& to, int32_t height) {
    return EdgeSlopes{
        static_cast<int32_t>(static_cast<uint32_t>(to.x - from.x) << 16) / height,
        static_cast<int32_t>(static_cast<uint32_t>(to.z) - static_cast<uint32_t>(from.z)) / height,
        static_cast<int32_t>(static_cast<uint32_t>(to.u) - static_cast<uint32_t>(from.u)) / height,
        static_cast<int32_t>(static_cast<uint32_t>(to.v) - static_cast<uint32_t>(from.v)) / height,
    };
}

inline void step(EdgeWalker& walker, const EdgeSlopes& slopes) {
    walker.x =
        static_cast<int32_t>(static_cast<uint32_t>(walker.x) + static_cast<uint32_t>(slopes.dxdy));
    walker.u =
        static_cast<int32_t>(static_cast<uint32_t>(walker.u) + static_cast<uint32_t>(slopes.dudy));
    walker.v =
        static_cast<int32_t>(static_cast<uint32_t>(walker.v) + static_cast<uint32_t>(slopes.dvdy));
    walker.z =
        static_cast<int32_t>(static_cast<uint32_t>(walker.z) + static_cast<uint32_t>(slopes.dzdy));
}

inline EdgeWalker walkerAt(const ScreenVertex& vertex) {
    return EdgeWalker{static_cast<int32_t>(static_cast<uint32_t>(vertex.x) << 16), vertex.u,
                      vertex.v, vertex.z};
}

// The long edge's value at B's row minus B's: (C - A) x hAB / hAC + A - B. When all three rows
// are equal (hAC = 0, so hAB = 0 too) the long-edge term is 0 and the difference is taken
// between A and B, the two corners that bound the one row drawn.
inline int64_t acrossB(int32_t a, int32_t b, int32_t c, int32_t hAB, int32_t hAC) {
    const int64_t along = hAC == 0 ? 0 : (int64_t{c} - a) * hAB / hAC;
    return along + a - b;
}

inline SpanGradients spanGradients(const ScreenVertex& a, const ScreenVertex& b,
                                   const ScreenVertex& c) {
    const int32_t hAB = b.y - a.y;
    const int32_t hAC = c.y - a.y;
    const int64_t width = acrossB(a.x, b.x, c.x, hAB, hAC);
    if (width == 0) {
        return SpanGradients{0, 0, 0};
    }
    return SpanGradients{
        static_cast<int32_t>(acrossB(a.u, b.u, c.u, hAB, hAC) / width),
        static_cast<int32_t>(acrossB(a.v, b.v, c.v, hAB, hAC) / width),
        static_cast<int32_t>(acrossB(a.z, b.z, c.z, hAB, hAC) / width),
    };
}

// The rows of one part of a triangle: each filled between the two walkers, which then step.
inline void drawRows(int32_t rows, EdgeWalker& longSide, const EdgeSlopes& longEdge,
                     EdgeWalker& shortSide, const EdgeSlopes& shortEdge,
                     const SpanGradients& gradients, uint32_t& stamp, uint32_t& rowOffset,
                     const uint8_t* page) {
    uint32_t* depth = depthBuffer();
    uint8_t* frame = regionAt<uint8_t>(region::frameBuffer);
    for (int32_t row = 0; row < rows; ++row) {
        const bool shortFirst = shortSide.x < longSide.x;
        const EdgeWalker& start = shortFirst ? shortSide : longSide;
        const int32_t first = start.x >> 16;
        const int32_t last = (shortFirst ? longSide.x : shortSide.x) >> 16;
        const uint32_t offset = rowOffset + static_cast<uint32_t>(first);
        fillSpan(depth + offset, frame + offset, static_cast<uint32_t>(last - first) + 1,
                 static_cast<uint32_t>(start.u), static_cast<uint32_t>(start.v),
                 static_cast<uint32_t>(start.z) + stamp, gradients, page);
        step(longSide, longEdge);
        step(shortSide, shortEdge);
        rowOffset += 320;
        stamp = nextStamp(stamp);
    }
}

inline void sortByRow(ScreenVertex& a, ScreenVertex& b) {
    if (a.y >= b.y) {
        const ScreenVertex swap = a;
        a = b;
        b = swap;
    }
}

}  // namespace

void drawSpan(uint32_t rowOffset, const EdgeWalker& longSide, const EdgeWalker& shortSide,
              const SpanGradients& gradients, uint32_t rowStamp, const uint8_t* page) {
    const bool shortFirst = shortSide.x < longSide.x;
    const EdgeWalker& start = shortFirst ? shortSide : longSide;
    const int32_t first = start.x >> 16;
    const int32_t last = (shortFirst ? longSide.x : shortSide.x) >> 16;
    const uint32_t offset = rowOffset + static_cast<uint32_t>(first);
    fillSpan(depthBuffer() + offset, regionAt<uint8_t>(region::frameBuffer) + offset,
             static_cast<uint32_t>(last - first) + 1, static_cast<uint32_t>(start.u),
             static_cast<uint32_t>(start.v), static_cast<uint32_t>(start.z) + rowStamp, gradients,
             page);
}

void drawTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const uint8_t* page) {
    // Greater-or-equal exchanges: equal rows are exchanged too.
    sortByRow(a, b);
    sortByRow(a, c);
    sortByRow(b, c);

    // The set-up state lives in locals. A zero-height edge has no slopes; its rows are never
    // drawn, and the step after the last row is never used.
    const int32_t upperRows = b.y - a.y;
    const int32_t lowerRows = c.y - b.y;
    const EdgeSlopes longEdge = c.y != a.y ? edgeSlopes(a, c, c.y - a.y) : EdgeSlopes{0, 0, 0, 0};
    const EdgeSlopes upperEdge = upperRows != 0 ? edgeSlopes(a, b, upperRows) : longEdge;
    const EdgeSlopes lowerEdge = lowerRows != 0 ? edgeSlopes(b, c, lowerRows) : longEdge;
    const SpanGradients gradients = spanGradients(a, b, c);

    uint32_t stamp = rowStamp(frameStamp, a.y);
    uint32_t rowOffset = static_cast<uint32_t>(a.y) * 320;
    EdgeWalker longSide = walkerAt(a);
    EdgeWalker shortSide = longSide;
    drawRows(upperRows, longSide, longEdge, shortSide, upperEdge, gradients, stamp, rowOffset,
             page);
    shortSide = walkerAt(b);
    drawRows(lowerRows + 1, longSide, longEdge, shortSide, lowerEdge, gradients, stamp, rowOffset,
             page);
}

ScreenVertex toScreenVertex(const ViewVertex& vertex) {
    // The products are exact in double, so each value is rounded once.
    return ScreenVertex{
        platform::roundToInt32(vertex.c1) + viewWidth / 2,
        platform::roundToInt32(vertex.c0) + viewHeight / 2,
        platform::roundToInt32(double{vertex.depth} * double{depthScale}),
        platform::roundToInt32(double{vertex.u} * double{texelScale}),
        platform::roundToInt32(double{vertex.v} * double{texelScale}),
    };
}

// Whether a corner rounds to a pixel of the window. The clipper leaves every corner inside;
// only degenerate scene data (a camera on its target, a field of view of 0) can bring infinite
// or undefined coordinates this far, and such a triangle would be drawn outside the buffers.
bool roundsIntoWindow(const ViewVertex& vertex) {
    constexpr float halfWidth = viewWidth / 2 + 0.5f;
    constexpr float halfHeight = viewHeight / 2 + 0.5f;
    return vertex.c1 > -halfWidth && vertex.c1 < halfWidth && vertex.c0 > -halfHeight &&
           vertex.c0 < halfHeight;
}

const uint8_t* facePage(int32_t material) {
    // Materials beyond the 9-entry table draw with the first texture.
    const uint32_t index = static_cast<uint32_t>(material);
    return texture(index < 9 ? textureMap[index] : 1);
}

void drawFaces() {
    const RenderWorkingSet& work = renderWork();
    const ClipFace* faces = faceListA();
    const ViewVertex* vertices = viewVertices();
    VertexWork* corners = vertexWork();
    // Each corner in use is converted on its first use: first every mark is cleared.
    for (uint32_t i = 0; i < work.clippedFaceCount; ++i) {
        for (int32_t index : faces[i].index) {
            corners[index].corner = cornerUnknown;
        }
    }
    for (uint32_t i = 0; i < work.clippedFaceCount; ++i) {
        const ClipFace& face = faces[i];
        bool inWindow = true;
        for (int32_t index : face.index) {
            VertexWork& corner = corners[index];
            if (corner.corner == cornerUnknown) {
                const ViewVertex& vertex = vertices[index];
                const bool inside = roundsIntoWindow(vertex);
                corner.corner = inside ? cornerInWindow : cornerOutsideWindow;
                if (inside) {
                    corner.screen = toScreenVertex(vertex);
                }
            }
            inWindow = inWindow && corner.corner == cornerInWindow;
        }
        if (inWindow) {
            drawTriangle(corners[face.index[0]].screen, corners[face.index[1]].screen,
                         corners[face.index[2]].screen, facePage(face.material));
        }
    }
}
