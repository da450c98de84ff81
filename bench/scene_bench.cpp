// The scene engine's part of a frame (tracks, local matrices, camera) for each embedded scene,
// as the share of one 70 Hz frame it takes (the "of70HzFrame" counter: 1.0 = a whole frame).
#include <benchmark/benchmark.h>

#include <vector>

#include "core/data_space.h"
#include "core/show_state.h"
#include "data/embedded.h"
#include "intro/scene_player.h"
#include "scene/frame.h"
#include "scene/mesh_data.h"
#include "scene/scene_setup.h"
#include "scene/scene_state.h"

namespace {

void SceneEngineFrame(benchmark::State& state) {
    const int scene = static_cast<int>(state.range(0));
    const auto mesh = static_cast<EmbeddedItemId>(int(EmbeddedItemId::scene1Mesh) + 2 * scene);
    const auto keyframer = static_cast<EmbeddedItemId>(int(mesh) + 1);
    std::vector<uint8_t> space(region::requiredSize);
    flatDataSpace = space.data();
    masterCameraId = sceneParts[scene].masterCameraId;
    prepareScene(embeddedItem(mesh) + mediaChunkHeaderSize,
                 embeddedItem(keyframer) + mediaChunkHeaderSize,
                 embeddedItemSize(keyframer) - mediaChunkHeaderSize);
    // Walk the whole scene in steps of a little over a frame, as the player would.
    const uint32_t end = currentKeyframerData->endFrame * 65536;
    uint32_t frame = 0;
    for (auto _ : state) {
        evaluateSceneFrame(frame);
        benchmark::DoNotOptimize(viewMatrix);
        frame = (frame + 70001) % end;
    }
    state.counters["of70HzFrame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 70.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    flatDataSpace = nullptr;
}
BENCHMARK(SceneEngineFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
