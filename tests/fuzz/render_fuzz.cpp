// The clipper and the rasterizer on any vertices (every float bit pattern, NaN and infinity
// included), any faces and any projection scales: nothing is drawn outside the window and
// nothing outside FrameBuffer and depthBuffer is touched.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "render/clipper.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"
#include "render/view.h"
#include "render/working_set.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace {

// Sizes that keep every case within the work arrays: each pass at most doubles the triangles
// and adds two vertices per cut, so 64 faces over 128 vertices stay below 4096 of either.
constexpr size_t maxVertices = 128;
constexpr size_t maxFaces = 64;
constexpr uint8_t sentinel = 0xA5;

struct Reader {
    const uint8_t* data;
    size_t size;
    template <typename T>
    T next() {
        T value{};
        const size_t n = std::min(sizeof(T), size);
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

void expect(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    Reader in{data, size};

    // The gaps behind FrameBuffer and depthBuffer, and the regions the renderer reads only.
    std::memset(space.data(), 0, 64000);
    std::memset(space.data() + 64000, sentinel, region::depthBuffer - 64000);
    std::memset(space.data() + region::depthBuffer + 256000, sentinel,
                region::textures - region::depthBuffer - 256000);
    for (uint32_t t = 0; t < 5; ++t) {
        std::memset(space.data() + region::textures + t * region::textureSize, 1 + t,
                    region::textureSize);
    }
    frameStamp = initialFrameStamp;
    initDepthBuffer();
    textureMap = textureMapScene1;
    projScaleH = in.next<float>();
    projScaleV = in.next<float>();

    const size_t vertexCount = 1 + in.next<uint8_t>() % maxVertices;
    for (size_t i = 0; i < vertexCount; ++i) {
        ViewVertex& v = viewVertices()[i];
        v.c0 = in.next<float>();
        v.c1 = in.next<float>();
        v.depth = in.next<float>();
        v.u = in.next<float>();
        v.v = in.next<float>();
    }
    const size_t faceCount = in.next<uint8_t>() % (maxFaces + 1);
    std::vector<MeshFace> faces(faceCount);
    for (MeshFace& f : faces) {
        f.indexA = in.next<uint8_t>() % static_cast<int32_t>(vertexCount);
        f.indexB = in.next<uint8_t>() % static_cast<int32_t>(vertexCount);
        f.indexC = in.next<uint8_t>() % static_cast<int32_t>(vertexCount);
        f.material = in.next<int8_t>();
    }
    clipFaceRecords(faces.data(), static_cast<uint32_t>(faces.size()),
                    static_cast<uint32_t>(vertexCount));
    expect(renderWork().clippedFaceCount <= workCapacity, "face list overflow");
    expect(renderWork().vertexTotal <= workCapacity, "vertex array overflow");
    drawFaces();

    const uint8_t* frame = space.data();
    for (int i = 0; i < 200; ++i) {
        expect(frame[i * 320 + 319] == 0, "column 319 drawn");
    }
    for (int x = 0; x < 320; ++x) {
        expect(frame[199 * 320 + x] == 0, "row 199 drawn");
    }
    expect(std::all_of(space.data() + 64000, space.data() + region::depthBuffer,
                       [](uint8_t b) { return b == sentinel; }),
           "written behind FrameBuffer");
    expect(std::all_of(space.data() + region::depthBuffer + 256000, space.data() + region::textures,
                       [](uint8_t b) { return b == sentinel; }),
           "written behind depthBuffer");
    return 0;
}
