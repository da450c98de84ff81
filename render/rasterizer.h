// The one rasterizer: affine texture mapping from a 256x256 page with the stamped depth test.
#pragma once

#include <cstdint>

// Depth value = camera depth x depthScale; texture coordinate 1.0 = texelScale (256 texels in
// 16.16).
inline constexpr float depthScale = 500.0f;
inline constexpr float texelScale = 16777216.0f;

// A triangle corner in integer screen form.
struct ScreenVertex {
    int32_t x;  // column 0..318
    int32_t y;  // row 0..198
    int32_t z;  // depth value, 8000 .. below 2^24
    int32_t u;  // 16.16 texels; bits 16..23 select the texel column
    int32_t v;
};

// Per-row steps of one edge: x in 16.16 pixels, the others in their own units.
struct EdgeSlopes {
    int32_t dxdy;
    int32_t dzdy;
    int32_t dudy;
    int32_t dvdy;
};

// The position of one side of the triangle on the current row.
struct EdgeWalker {
    int32_t x;  // 16.16
    int32_t u;
    int32_t v;
    int32_t z;
};

// Per-pixel steps along a row, constant over a triangle.
struct SpanGradients {
    int32_t dudx;
    int32_t dvdx;
    int32_t dzdx;
};

// The set-up state of the triangle being drawn.
struct TriangleSetup {
    ScreenVertex a, b, c;
    EdgeSlopes longEdge, upperEdge, lowerEdge;  // AC, AB, BC
    SpanGradients gradients;
    EdgeWalker longSide, shortSide;
    uint32_t rowStamp;   // the row's stamp in the top byte
    uint32_t rowOffset;  // row x 320
};

// Fills one row from the left walker's column to the right walker's column inclusive, stepping
// u, v and the depth value by the gradients; a pixel is drawn where the stored cell is greater
// (unsigned) than the value to be written.
void drawSpan(uint32_t rowOffset, const EdgeWalker& longSide, const EdgeWalker& shortSide,
              const SpanGradients& gradients, uint32_t rowStamp, const uint8_t* page);

// The same row fill as a plain indexed loop, kept as the reference for drawSpan.
void drawSpanReference(uint32_t rowOffset, const EdgeWalker& longSide, const EdgeWalker& shortSide,
                       const SpanGradients& gradients, uint32_t rowStamp, const uint8_t* page);

// Sorts the corners by row and draws every row from the top corner's to the bottom corner's.
void drawTriangle(ScreenVertex a, ScreenVertex b, ScreenVertex c, const uint8_t* page);

// The same triangle with its set-up state in the working set and one drawSpanReference call
// per row, kept as the reference for drawTriangle.
void drawTriangleReference(ScreenVertex a, ScreenVertex b, ScreenVertex c, const uint8_t* page);

// The integer screen form of a projected vertex, rounded to nearest even.
struct ViewVertex;
ScreenVertex toScreenVertex(const ViewVertex& vertex);

// Whether the vertex's rounded column and row lie in the window (0..318, 0..198).
bool roundsIntoWindow(const ViewVertex& vertex);

// The texture page that textureMap gives a material (the first texture for a material beyond
// the table).
const uint8_t* facePage(int32_t material);

// Draws the clippedFaceCount triangles of faceListA in order, each with the texture page of its
// material. A triangle with a corner that does not round into the window is skipped. Each
// vertex is converted once, however many triangles share it; the faces' indices lie below
// vertexTotal, as the clipper leaves them.
void drawFaces();

// The same with every corner converted for each triangle and drawTriangleReference, kept as the
// reference for drawFaces.
void drawFacesReference();

// The native rasterizer's four-pixel groups: by SSE2 alone, or with AVX-512's masks where the
// processor has them (the default there). Both draw the same pixels; the tests draw with each.
// Returns whether the masked groups are in use.
bool useMaskedGroups(bool masked);
