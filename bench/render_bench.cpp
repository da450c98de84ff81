// The rasterizer alone: pixels per second, and the share of one 70 Hz frame (the
// "of70HzFrame" counter: 1.0 = one whole frame) that a screenful of triangles takes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "intro/data_space.h"
#include "render/depth_buffer.h"
#include "render/rasterizer.h"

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

}  // namespace
