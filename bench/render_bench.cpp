// One frame of each 3D scene, and the rasterizer alone (pixels per second), against the time
// budget of one 70 Hz frame (the "of70HzFrame" counters: 1.0 = one whole frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "core/data_space.h"
#include "core/fatal_error.h"
#include "core/show_state.h"
#include "intro/all_tables.h"
#include "intro/scene_player.h"
#include "intro/screen.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"
#include "render/scene_frame.h"

namespace {

std::vector<uint8_t>& renderDataSpace() {
    static std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    return space;
}

struct Triangle {
    ScreenVertex a, b, c;
};

// Triangles of 10 to 60 pixels across over the whole window at random depths, like a scene.
std::vector<Triangle> sceneLikeTriangles(int count) {
    std::mt19937 random(400);
    auto any = [&](int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(random);
    };
    std::vector<Triangle> triangles;
    for (int i = 0; i < count; ++i) {
        const int32_t x = any(0, 318), y = any(0, 198), size = any(10, 60);
        auto corner = [&] {
            return ScreenVertex{std::clamp(x + any(-size, size), 0, 318),
                                std::clamp(y + any(-size, size), 0, 198), any(8000, 400000),
                                any(-(1 << 25), 1 << 25), any(-(1 << 25), 1 << 25)};
        };
        triangles.push_back({corner(), corner(), corner()});
    }
    return triangles;
}

// The pixels the triangles cover: the cells that differ from initDepthBuffer's, per triangle.
int64_t coveredPixels(const std::vector<Triangle>& triangles, const uint8_t* page) {
    int64_t pixels = 0;
    for (const Triangle& t : triangles) {
        frameStamp = initialFrameStamp;
        initDepthBuffer();
        drawTriangle(t.a, t.b, t.c, page);
        for (uint32_t i = 0; i < depthBufferCells; ++i) {
            pixels += depthBuffer()[i] != (201 - i / 320) << 24;
        }
    }
    return pixels;
}

void RasterizerTriangles(benchmark::State& state) {
    renderDataSpace();
    const uint8_t* page = flatDataSpace + region::textures;
    const std::vector<Triangle> triangles = sceneLikeTriangles(400);
    const int64_t pixels = coveredPixels(triangles, page);
    initDepthBuffer();
    for (auto _ : state) {
        for (const Triangle& t : triangles) {
            drawTriangle(t.a, t.b, t.c, page);
        }
        stepDepthBuffer();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.counters["pixelsPerFrame"] = static_cast<double>(pixels);
    state.counters["of70HzFrame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 70.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(RasterizerTriangles)->Unit(benchmark::kMicrosecond);

// This thread's processor time: the machine is shared, so wall time says little.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Every whole frame of the scene in turn, each cleared, drawn and followed by the depth
// buffer's step as in the show; the median frame against the 70 Hz budget, and the median and
// worst frame in microseconds.
void SceneFrame(benchmark::State& state) {
    const ScenePart& part = sceneParts[state.range(0) - 1];
    renderDataSpace();
    buildAllTables();
    masterCameraId = part.masterCameraId;
    textureMap = part.textureMap;
    const SceneRange range = loadScene(*part.scene);
    frameStamp = initialFrameStamp;
    initDepthBuffer();
    const uint32_t frames = (range.endFixed - range.startFixed) >> 16;
    std::vector<double> seconds;
    uint32_t next = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        clearFrameBuffer();
        runSceneFrame(range.startFixed + (next << 16));
        stepDepthBuffer();
        const double took = threadSeconds() - start;
        state.SetIterationTime(took);
        seconds.push_back(took);
        next = (next + 1) % frames;
    }
    const double worst = *std::max_element(seconds.begin(), seconds.end());
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    state.counters["medianOf70HzFrame"] = seconds[seconds.size() / 2] * 70.0;
    state.counters["medianUs"] = seconds[seconds.size() / 2] * 1e6;
    state.counters["worstUs"] = worst * 1e6;
    state.counters["of70HzFrame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 70.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SceneFrame)->DenseRange(1, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The embedded scenes are good data; a fatal exit here ends the benchmark with its message.
void reportFatalError(const char* message) {
    std::fprintf(stderr, "scene data: %s", message);
    std::abort();
}
