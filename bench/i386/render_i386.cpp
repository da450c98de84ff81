// Draws frames of the three 3D scenes as the scene player does them (clear, runSceneFrame,
// overlay, fade, present, depth step; only the retrace wait is left out), the show's code
// compiled for the 386. Under callgrind, with collection toggled at drawSceneFrame, the
// instructions per 3D frame are the collected total over the frames drawn.
//
//     render_i386 SCENE [STRIDE]   every STRIDE-th frame of scene 1..3 (default 8)
//     render_i386 --check           every frame of every scene drawn by the renderer's fast
//                                   paths and by its plain references: exit 1 where they part
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "core/table_regions.h"
#include "data/embedded.h"
#include "intro/all_tables.h"
#include "intro/packed_block.h"
#include "intro/scene_player.h"
#include "intro/screen.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "render/clipper.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"
#include "render/scene_frame.h"
#include "render/transform.h"
#include "scene/frame.h"
#include "scene/scene_state.h"

// The PC as far as one frame reaches it: the DAC ports take the palette and nothing answers;
// low memory is a plain buffer.
namespace platform {
uint8_t inPort8(uint16_t) {
    return 0xFF;
}
void outPort8(uint16_t, uint8_t) {}
void outPort8Block(uint16_t, const uint8_t*, uint32_t) {}
uint8_t* lowMemory() {
    static std::vector<uint8_t> memory(conventionalMemorySize);
    return memory.data();
}
// As the DOS build's: by double words where the count allows.
void copyToLowMemory(uint32_t linear, const void* from, uint32_t bytes) {
    void* to = lowMemory() + linear;
    if (bytes % 4 != 0) {
        std::memcpy(to, from, bytes);
        return;
    }
    uint32_t words = bytes / 4;
    asm volatile("rep movsl" : "+D"(to), "+S"(from), "+c"(words) : : "memory");
}
void copyFromLowMemory(void* to, uint32_t linear, uint32_t bytes) {
    std::memcpy(to, lowMemory() + linear, bytes);
}
void fillLowMemory(uint32_t linear, uint8_t value, uint32_t bytes) {
    std::memset(lowMemory() + linear, value, bytes);
}
}  // namespace platform

// The scene player's work for one frame, the retrace wait aside.
extern "C" __attribute__((noinline)) void drawSceneFrame(uint32_t frame, uint8_t fade) {
    clearFrameBuffer();
    runSceneFrame(frame);
    drawOverlay();
    fadeFromWhite(scenePalette(), 0, 256, fade);
    presentFrame();
    stepDepthBuffer();
}

// renderObjects with the plain clipper and rasterizer.
void renderObjectsReference() {
    const SceneObject* object = currentObjectList->objects();
    for (uint32_t i = 0; i < currentObjectList->objectCount; ++i, ++object) {
        if (object->type == ObjectType::mesh) {
            transformObject(*object);
            clipFaceRecordsReference(meshFaces(*object), object->faceCount, object->vertexCount);
            drawFacesReference();
        }
    }
}

// Random triangles (corners anywhere in the window, often sharing rows, values over their whole
// ranges and beyond, every stamp, pages 0..5) drawn by drawTriangle and by its reference over
// the same random cells.
int checkRandomTriangles() {
    uint32_t seed = 1997;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    const auto any = [&next](int32_t low, int32_t high) {
        return low + static_cast<int32_t>(next() % static_cast<uint32_t>(high - low + 1));
    };
    constexpr uint32_t bytes = region::depthBuffer + depthBufferCells * 4;
    std::vector<uint8_t> before(bytes), expected(bytes);
    for (int trial = 0; trial < 4000; ++trial) {
        const int32_t spread = trial % 3 == 0 ? 4 : 318;
        const int32_t x = any(0, 318), y = any(0, 198);
        const int32_t wide = trial % 10 == 0 ? 1 << 30 : 1 << 26;
        const auto corner = [&] {
            return ScreenVertex{std::clamp(x + any(-spread, spread), 0, 318),
                                std::clamp(y + any(-spread, spread) / 2, 0, 198),
                                any(8000, 0xFFFFFF), any(-wide, wide), any(-wide, wide)};
        };
        const ScreenVertex a = corner(), b = corner(), c = corner();
        frameStamp = static_cast<uint32_t>(any(1, 200)) << 24;
        uint32_t* cells = depthBuffer();
        for (uint32_t i = 0; i < depthBufferCells; ++i) {
            cells[i] = static_cast<uint32_t>(any(1, 201)) << 24 | (next() & 0xFFFFFF);
        }
        const uint8_t* page = texture(static_cast<uint32_t>(trial % 6));
        std::memcpy(before.data(), flatDataSpace, bytes);
        drawTriangleReference(a, b, c, page);
        std::memcpy(expected.data(), flatDataSpace, bytes);
        std::memcpy(flatDataSpace, before.data(), bytes);
        drawTriangle(a, b, c, page);
        if (std::memcmp(expected.data(), flatDataSpace, bytes) != 0) {
            std::fprintf(stderr, "random triangle %d drawn differently\n", trial);
            return 1;
        }
    }
    std::printf("4000 random triangles drawn alike\n");
    return 0;
}

// The compiler's output for the 386 is what the DOS build runs: its fast paths against the plain
// code, frame by frame, FrameBuffer and depthBuffer compared whole.
int checkFastPaths() {
    if (checkRandomTriangles() != 0) {
        return 1;
    }
    constexpr uint32_t bytes = region::depthBuffer + depthBufferCells * 4;
    std::vector<uint8_t> before(bytes), expected(bytes);
    uint32_t frames = 0;
    for (const ScenePart& part : sceneParts) {
        masterCameraId = part.masterCameraId;
        textureMap = part.textureMap;
        const SceneRange range = loadScene(*part.scene);
        for (uint32_t frame = range.startFixed; frame < range.endFixed; frame += 1 << 16) {
            clearFrameBuffer();
            evaluateSceneFrame(frame);
            std::memcpy(before.data(), flatDataSpace, bytes);
            renderObjectsReference();
            std::memcpy(expected.data(), flatDataSpace, bytes);
            std::memcpy(flatDataSpace, before.data(), bytes);
            renderObjects();
            if (std::memcmp(expected.data(), flatDataSpace, bytes) != 0) {
                std::fprintf(stderr, "frame %u.%04x of a scene drawn differently\n", frame >> 16,
                             frame & 0xFFFF);
                return 1;
            }
            stepDepthBuffer();
            ++frames;
        }
    }
    std::printf("%u frames drawn alike\n", frames);
    return 0;
}

void reportFatalError(const char* message) {
    std::fprintf(stderr, "scene data: %s", message);
    std::exit(1);
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) {
        static std::vector<uint8_t> space(region::requiredSize);
        flatDataSpace = space.data();
        buildAllTables();
        frameStamp = initialFrameStamp;
        initDepthBuffer();
        return checkFastPaths();
    }
    if (argc < 2 || std::atoi(argv[1]) < 1 || std::atoi(argv[1]) > 3) {
        std::fprintf(stderr, "usage: render_i386 SCENE [STRIDE]\n");
        return 2;
    }
    const int scene = std::atoi(argv[1]) - 1;
    const uint32_t stride = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 8;
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    platform::lowMemory();  // allocated here, not inside the first counted frame
    buildAllTables();
    unpackBlock(embeddedItem(EmbeddedItemId::overlayBlock),
                embeddedItemSize(EmbeddedItemId::overlayBlock), overlayPicture());
    prepareOverlay();
    frameStamp = initialFrameStamp;
    initDepthBuffer();
    const ScenePart& part = sceneParts[scene];
    masterCameraId = part.masterCameraId;
    textureMap = part.textureMap;
    const SceneRange range = loadScene(*part.scene);
    uint32_t frames = 0;
    uint64_t checksum = 0;
    for (uint32_t frame = range.startFixed; frame < range.endFixed;
         frame += stride << 16, ++frames) {
        drawSceneFrame(frame, fadeLevel(frames * 2));
        for (uint32_t i = 0; i < 64000; ++i) {
            checksum = checksum * 31 + space[i];
        }
    }
    std::printf("frames %u pictures %016llx\n", frames, static_cast<unsigned long long>(checksum));
    return 0;
}
