// The five clip planes and the case table; the near pass, then the four window edges face by face.
#include "render/clipper.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/copy_bytes.h"
#include "core/float_bits.h"
#include "render/transform.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/scene_state.h"

const ClipCase clipCaseTable[8] = {
    {{0, 0}, 1, {{pointP0, pointP1, pointP2}, {0, 0, 0}}},
    {{edge01, edge20}, 2, {{pointN0, pointP1, pointP2}, {pointN0, pointP2, pointN1}}},
    {{edge01, edge12}, 2, {{pointP0, pointN0, pointN1}, {pointP0, pointN1, pointP2}}},
    {{edge12, edge20}, 1, {{pointN0, pointP2, pointN1}, {0, 0, 0}}},
    {{edge12, edge20}, 2, {{pointP0, pointP1, pointN0}, {pointP0, pointN0, pointN1}}},
    {{edge01, edge12}, 1, {{pointN0, pointP1, pointN1}, {0, 0, 0}}},
    {{edge01, edge20}, 1, {{pointP0, pointN0, pointN1}, {0, 0, 0}}},
    {{0, 0}, 0, {{0, 0, 0}, {0, 0, 0}}},
};

const ClipPlane clipPlanes[5] = {
    {componentDepth, 1.0f, -nearPlaneZ, nearPlaneZ},
    {componentC1, 1.0f, float{viewWidth} / 2, -float{viewWidth} / 2},
    {componentC1, -1.0f, float{viewWidth} / 2, float{viewWidth} / 2},
    {componentC0, 1.0f, float{viewHeight} / 2, -float{viewHeight} / 2},
    {componentC0, -1.0f, float{viewHeight} / 2, float{viewHeight} / 2},
};

bool outsidePlane(float distance) {
    return (floatBits(distance) >> 31) != 0;
}

uint32_t emitClipCase(const ClipFace& face, uint32_t outcode, uint32_t added, ClipFace* output) {
    const ClipCase& cases = clipCaseTable[outcode];
    const int32_t pointIndex[5] = {face.index[0], face.index[1], face.index[2],
                                   static_cast<int32_t>(added), static_cast<int32_t>(added + 1)};
    for (int n = 0; n < cases.triangleCount; ++n) {
        ClipFace& emitted = output[n];
        for (int k = 0; k < 3; ++k) {
            emitted.index[k] = pointIndex[cases.triangle[n][k]];
        }
        emitted.material = face.material;
        emitted.faceFlags = face.faceFlags;
    }
    return cases.triangleCount;
}

namespace {

constexpr uint32_t nearBit = 1;
constexpr uint32_t windowBits = 0x1E;
constexpr uint32_t firstWindowPlane = 1;
constexpr uint32_t planeCount = 5;

#if defined(__i386__) && !defined(__SSE2_MATH__)
// The 387 computes in extended precision, and a float that stays in a register keeps it. The plain
// clipper stores each distance in its clip point (a float) and keeps t and every sum in registers:
// the same here, with the distance rounded by passing it through memory.
using CutReal = long double;
float storedFloat(float value) {
    asm("" : "+m"(value));
    return value;
}
#else
using CutReal = float;
float storedFloat(float value) {
    return value;
}
#endif

const float* componentsOf(const ViewVertex& vertex) {
    static_assert(offsetof(ViewVertex, v) == 4 * sizeof(float));
    return &vertex.c0;
}

// The point where the edge from vertex `from` to vertex `to` meets the plane, as entry `index`:
// the other four components from t = da / (da - db), the plane's one exactly on the plane. As the
// plain clipper's clip points give it.
void storeCut(uint32_t index, int32_t from, int32_t to, const ClipPlane& plane) {
    ViewVertex* vertices = viewVertices();
    const float* a = componentsOf(vertices[from]);
    const float* b = componentsOf(vertices[to]);
    const float da = storedFloat(planeDistance(plane, a[plane.component]));
    const float db = storedFloat(planeDistance(plane, b[plane.component]));
    const CutReal t = CutReal{da} / (CutReal{da} - CutReal{db});
    float* point = &vertices[index].c0;
    for (int k = 0; k < viewComponents; ++k) {
        point[k] = static_cast<float>(a[k] + (CutReal{b[k]} - a[k]) * t);
    }
    point[plane.component] = plane.onPlane;
}

// One triangle that crosses the plane (outcode 1..6): the pieces of the case table to `output`,
// N0 and N1 appended to viewVertices with their projectFlags 1. Returns the pieces written.
uint32_t cutTriangle(const ClipFace& face, uint32_t outcode, const ClipPlane& plane,
                     ClipFace* output) {
    RenderWorkingSet& work = renderWork();
    const uint32_t added = work.vertexTotal;
    const ClipCase& cases = clipCaseTable[outcode];
    for (int n = 0; n < 2; ++n) {
        const uint32_t edge = cases.newVertex[n];
        storeCut(added + n, face.index[edge], face.index[edge == edge20 ? 0 : edge + 1], plane);
    }
    projectFlags()[added] = 1;
    projectFlags()[added + 1] = 1;
    work.vertexTotal = added + 2;
    return emitClipCase(face, outcode, added, output);
}

// Bits 1..4 of the outcode: the window edges, on a projected vertex.
#if defined(__SSE2__)
// The window outcode of (c0, c1, ...) in the low lanes: the four distances side by side, each
// formed as planeDistance forms it, and their four sign bits at once.
uint32_t windowOutcodeOf(__m128 c0c1) {
    const __m128 values = _mm_shuffle_ps(c0c1, c0c1, _MM_SHUFFLE(0, 0, 1, 1));  // c1 c1 c0 c0
    const __m128 signs =
        _mm_setr_ps(clipPlanes[1].sign, clipPlanes[2].sign, clipPlanes[3].sign, clipPlanes[4].sign);
    const __m128 offsets = _mm_setr_ps(clipPlanes[1].offset, clipPlanes[2].offset,
                                       clipPlanes[3].offset, clipPlanes[4].offset);
    static_assert(windowBits == 0x1E);
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_add_ps(_mm_mul_ps(signs, values), offsets)))
           << 1;
}
#endif

uint32_t windowOutcode(const ViewVertex& vertex) {
#if defined(__SSE2__)
    return windowOutcodeOf(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&vertex.c0))));
#elif defined(__i386__)
    // On the 386 by integer compares of the bit patterns, giving the signs that the x87 forms:
    // sign x c is exact and the sum's sign is the exact sum's (+0 where it is 0), so a plane has
    // c beyond its offset outside; a NaN keeps its own sign through both operations.
    const auto edgeBits = [](float value, float offset) {
        const uint32_t bits = floatBits(value);
        const uint32_t magnitude = bits & 0x7FFFFFFF;
        if (magnitude > 0x7F800000) {
            return (bits >> 31) * 3;
        }
        if (magnitude <= floatBits(offset)) {
            return 0u;
        }
        return (bits >> 31) != 0 ? 1u : 2u;  // below -offset: the + plane; above: the - plane
    };
    // Planes 1 and 2 test c1 from either side of the same offset, planes 3 and 4 c0.
    static_assert(windowBits == 0x1E);
    return edgeBits(vertex.c1, clipPlanes[1].offset) << 1 |
           edgeBits(vertex.c0, clipPlanes[3].offset) << 3;
#else
    const float* value = componentsOf(vertex);
    uint32_t code = 0;
    for (uint32_t p = firstWindowPlane; p < planeCount; ++p) {
        const ClipPlane& plane = clipPlanes[p];
        if (outsidePlane(planeDistance(plane, value[plane.component]))) {
            code |= 1u << p;
        }
    }
    return code;
#endif
}

// The window outcode of a vertex that has just been projected.
[[gnu::always_inline]] inline uint32_t projectedOutcode(const ViewVertex& vertex) {
#if defined(__i386__) && !defined(__SSE2__)
    // Most vertices lie inside both pairs of edges: on the 386 their magnitudes (doubled, the
    // sign shifted out) say so at once.
    if (floatBits(vertex.c1) << 1 <= floatBits(clipPlanes[1].offset) << 1 &&
        floatBits(vertex.c0) << 1 <= floatBits(clipPlanes[3].offset) << 1) {
        return 0;
    }
#endif
    return windowOutcode(vertex);
}

// `count` records of 32 bytes (ClipFace, MeshFace or ViewVertex) copied whole.
void copyRecords(void* to, const void* from, uint32_t count) {
    static_assert(sizeof(ClipFace) == 32 && sizeof(ViewVertex) == 32);
    copyBytes(to, from, count * sizeof(ClipFace));
}

// projectVertices over the entries in use, each one's window outcode taken as it is projected.
// Returns the outcodes ORed.
// `inFront`: no vertex lies behind the near plane, so every flag is 1 and none is read.
template <bool inFront = false>
uint32_t projectWithOutcodes(uint32_t count) {
    ViewVertex* vertex = viewVertices();
    const uint8_t* flag = projectFlags();
    uint8_t* code = clipWork().outcode;
    uint32_t codesInUse = 0;
#if defined(__SSE2__)
    // Read once: the vertices' stores could otherwise be taken to change the scales.
    const __m128 scales = _mm_setr_ps(projScaleV, projScaleH, 1.0f, 1.0f);
#endif
    for (const uint8_t* const end = flag + count; flag != end; ++flag, ++code, ++vertex) {
        if (!inFront && *flag != 1) {
            continue;
        }
#if defined(__SSE2__)
        // c0 and c1 scaled and divided in two lanes at once (the same floats as projectVertex
        // gives), the outcode taken from the register.
        const __m128 values = _mm_loadu_ps(&vertex->c0);  // c0 c1 depth u
        const __m128 depth = _mm_shuffle_ps(values, values, _MM_SHUFFLE(2, 2, 2, 2));
        const __m128 projected = _mm_div_ps(_mm_mul_ps(values, scales), depth);
        _mm_storel_pi(reinterpret_cast<__m64*>(&vertex->c0), projected);
        const uint32_t outcode = windowOutcodeOf(projected);
        *code = static_cast<uint8_t>(outcode);
        codesInUse |= outcode;
#else
        projectVertex(*vertex);
#if defined(__i386__)
        // The outcode from the stored floats (no second copy of each for their patterns).
        asm("" : "+m"(*vertex));
#endif
        *code = static_cast<uint8_t>(projectedOutcode(*vertex));
        codesInUse |= *code;
#endif
    }
    return codesInUse;
}

// A stage of planes (the near plane; then the four window edges) face by face. A triangle that
// touches none of them is copied as it stands; one that does is cut at once by every plane it
// meets, in the passes' order, and its pieces are emitted in its place. Output and order are the
// passes' own; only the cuts are made face by face, and renumberCuts gives them the passes'
// numbers afterwards.
struct ClipStage {
    uint32_t planes;     // bit k set for clipPlanes[k] in the stage
    ClipFace* output;    // the list's first triangle
    uint32_t firstPair;  // viewVertices entry of the first pair the stage appends
    uint32_t cutPieces;  // triangles written that name appended vertices (cutPieceAt)
    uint32_t cuts[planeCount];
};
ClipStage clipStage;

int32_t cornerIndex(const uint8_t* record, int k) {
    int32_t index = 0;
    std::memcpy(&index, record + k * sizeof(int32_t), sizeof index);
    return index;
}

// `piece` through the stage's planes from `plane` on; what is left inside them all is written at
// `out`. Returns the end of what was written.
ClipFace* clipAtPlanes(const ClipFace& piece, uint32_t plane, ClipFace* out) {
    ClipStage& stage = clipStage;
    const uint8_t* codes = clipWork().outcode;
    const uint32_t code0 = codes[piece.index[0]];
    const uint32_t code1 = codes[piece.index[1]];
    const uint32_t code2 = codes[piece.index[2]];
    // The planes from `plane` on that a corner is outside of, and the first of them.
    const uint32_t touched = (code0 | code1 | code2) & stage.planes & (0u - (1u << plane));
    if (touched == 0) {
        // Every piece that gets here comes from a cut.
        clipWork().cutPieceAt[stage.cutPieces++] = static_cast<uint16_t>(out - stage.output);
        std::memcpy(out, &piece, clipFaceWords * sizeof(int32_t));
        return out + 1;
    }
    const uint32_t bit = touched & (0u - touched);
    const uint32_t outcode =
        (code0 & bit ? 1u : 0u) | (code1 & bit ? 2u : 0u) | (code2 & bit ? 4u : 0u);
    if (outcode == 7) {
        return out;
    }
    plane = static_cast<uint32_t>(__builtin_ctz(bit));
    const uint32_t added = renderWork().vertexTotal;
    ClipFace pieces[2];
    const uint32_t count = cutTriangle(piece, outcode, clipPlanes[plane], pieces);
    ClipWork& clip = clipWork();
    // (In the near pass, of vertices not yet projected: projectWithOutcodes takes them again.)
    for (uint32_t n = added; n < added + 2; ++n) {
        clip.outcode[n] = static_cast<uint8_t>(projectedOutcode(viewVertices()[n]));
    }
    clip.pairOrder[(added - stage.firstPair) / 2] = static_cast<uint16_t>(plane);
    ++stage.cuts[plane];
    for (uint32_t n = 0; n < count; ++n) {
        out = clipAtPlanes(pieces[n], plane + 1, out);
    }
    return out;
}

// The passes number their cuts plane by plane: every pair of the left edge before those of the
// right, and so on. Face by face, each plane's cuts came in their passes' order already, so each
// pair's number is its plane's first plus the plane's cuts before it; the pairs move there and
// the triangles that name them are renumbered.
void renumberCuts() {
    const ClipStage& stage = clipStage;
    ClipWork& clip = clipWork();
    const uint32_t pairs = (renderWork().vertexTotal - stage.firstPair) / 2;
    uint32_t next[planeCount] = {};  // each plane's next number
    for (uint32_t plane = firstWindowPlane + 1; plane < planeCount; ++plane) {
        next[plane] = next[plane - 1] + stage.cuts[plane - 1];
    }
    bool moved = false;
    for (uint32_t j = 0; j < pairs; ++j) {
        const uint32_t number = next[clip.pairOrder[j]]++;
        moved = moved || number != j;
        clip.pairOrder[j] = static_cast<uint16_t>(number);
    }
    if (!moved) {
        return;  // the cuts came plane by plane already
    }
    for (uint32_t i = 0; i < stage.cutPieces; ++i) {
        for (int32_t& index : stage.output[clip.cutPieceAt[i]].index) {
            const uint32_t pair = (static_cast<uint32_t>(index) - stage.firstPair) / 2;
            if (pair < pairs) {
                index += 2 * (clip.pairOrder[pair] - static_cast<int32_t>(pair));
            }
        }
    }
    // The pairs move by way of faceListB, whose triangles (the near pass's, if any) have been
    // read by now.
    ViewVertex* const first = viewVertices() + stage.firstPair;
    uint8_t* const held = reinterpret_cast<uint8_t*>(faceListB());
    static_assert(sizeof(ViewVertex) == sizeof(ClipFace));
    copyRecords(held, first, 2 * pairs);
    for (uint32_t j = 0; j < pairs; ++j) {
        copyRecords(first + 2 * clip.pairOrder[j], held + j * 2 * sizeof(ViewVertex), 2);
    }
}

// `count` records (MeshFace or ClipFace, 32 bytes each) from `record` through the planes of
// `planes` (bit k for clipPlanes[k]) into `output`; returns the triangles written. The outcodes
// of the vertices that the records name hold no other planes.
uint32_t clipStageFaces(const uint8_t* record, uint32_t count, ClipFace* output, uint32_t planes) {
    const uint8_t* codes = clipWork().outcode;
    clipStage = ClipStage{planes, output, renderWork().vertexTotal, 0, {}};
    ClipFace* out = output;
    for (; count != 0; --count, record += sizeof(ClipFace)) {
        const int32_t index[3] = {cornerIndex(record, 0), cornerIndex(record, 1),
                                  cornerIndex(record, 2)};
        const uint32_t code0 = codes[index[0]];
        const uint32_t code1 = codes[index[1]];
        const uint32_t code2 = codes[index[2]];
        const uint32_t touched = code0 | code1 | code2;
        if (touched == 0) {
            std::memcpy(out++, record, clipFaceWords * sizeof(int32_t));
            continue;
        }
        if ((touched & nearBit) != 0) {
            // The corners behind the near plane are never projected.
            for (int k = 0; k < 3; ++k) {
                if ((codes[index[k]] & nearBit) != 0) {
                    projectFlags()[index[k]] = 0;
                }
            }
        }
        // The first plane it touches: wholly beyond it, the face is dropped there uncut.
        const uint32_t first = touched & (0u - touched);
        if ((code0 & code1 & code2 & first) != 0) {
            continue;
        }
        ClipFace face;
        std::memcpy(&face, record, clipFaceWords * sizeof(int32_t));
        out = clipAtPlanes(face, static_cast<uint32_t>(__builtin_ctz(first)), out);
    }
    renumberCuts();
    return static_cast<uint32_t>(out - output);
}

// The projection of the entries in use, then the window edges' stage over `count` records:
// the result in faceListA.
template <bool inFront = false>
[[gnu::always_inline]] inline void clipWindowEdges(RenderWorkingSet& work, const uint8_t* list,
                                                   uint32_t count) {
    if (projectWithOutcodes<inFront>(work.vertexTotal) != 0) {
        count = clipStageFaces(list, count, faceListA(), windowBits);
    } else {
        copyRecords(faceListA(), list, count);
    }
    work.clippedFaceCount = count;
}

}  // namespace

void clipFaceRecords(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    // Only the flags of the entries in use: the object's vertices here, the added ones as
    // cutTriangle appends them.
    std::memset(projectFlags(), 1, vertexCount);

    // depth - nearPlaneZ has its sign bit set exactly where the depth's pattern, as a signed
    // integer, lies below nearPlaneZ's: every negative pattern (-0 and a negative NaN too) and
    // the positive ones below it; a NaN keeps its sign through the sum.
    const auto nearPattern = static_cast<int32_t>(floatBits(nearPlaneZ));
    const auto behind = [nearPattern](const ViewVertex& vertex) {
        return static_cast<int32_t>(floatBits(vertex.depth)) < nearPattern;
    };
    const ViewVertex* const vertices = viewVertices();
    const ViewVertex* vertex = vertices;
    while (vertex != vertices + vertexCount && !behind(*vertex)) {
        ++vertex;
    }
    // The current list: the faces themselves unless a vertex lies behind the near plane; the
    // near pass writes faceListB, so that the window edges can write faceListA. (The window
    // edges' outcodes replace the near ones of every vertex in use.)
    const uint8_t* list = static_cast<const uint8_t*>(faces);
    uint32_t count = faceCount;
    if (vertex != vertices + vertexCount) {
        uint8_t* codes = clipWork().outcode;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            codes[i] = behind(vertices[i]) ? nearBit : 0;
        }
        count = clipStageFaces(list, faceCount, faceListB(), nearBit);
        list = reinterpret_cast<const uint8_t*>(faceListB());
    }
    clipWindowEdges(work, list, count);
}

#if defined(__SSE2__)
void clipFaceRecordsInFront(const void* faces, uint32_t faceCount, uint32_t vertexCount) {
    RenderWorkingSet& work = renderWork();
    work.vertexTotal = vertexCount;
    std::memset(projectFlags(), 1, vertexCount);
    clipWindowEdges<true>(work, static_cast<const uint8_t*>(faces), faceCount);
}
#endif
