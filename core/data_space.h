// The fixed regions of the flat data space: offsets from its base, and typed access to them.
#pragma once

#include <cstdint>

namespace region {

inline constexpr uint32_t frameBuffer = 0x000000;  // 64,000 bytes
inline constexpr uint32_t depthBuffer = 0x010000;  // 320 x 200 x u32
inline constexpr uint32_t textures = 0x050000;     // textures 1..5, 64 KB each
inline constexpr uint32_t textureSize = 0x10000;
inline constexpr uint32_t meshRegion = 0x0D0000;       // 128 KB: the current ObjectList
inline constexpr uint32_t keyframerRegion = 0x0F0000;  // 64 KB: keyframer data, expanded
inline constexpr uint32_t viewVertices = 0x110000;     // 4096 x 32 bytes
inline constexpr uint32_t faceListA = 0x130000;        // 4096 x 32 bytes
inline constexpr uint32_t faceListB = 0x150000;        // 4096 x 32 bytes
inline constexpr uint32_t noiseMap = 0x170000;         // 64 KB, also effect A's thresholds
inline constexpr uint32_t fractalMap = 0x180000;       // 64 KB
inline constexpr uint32_t blurScratch = 0x190000;      // 64 KB: start-up, then effects
inline constexpr uint32_t moduleCopy = 0x1A0000;       // 64 KB; later the waveform bank
inline constexpr uint32_t patternRegion = 0x1B0000;    // 64 KB
inline constexpr uint32_t sampleRegion = 0x1C0000;     // 64 KB: the mixer's sample memory
inline constexpr uint32_t musicRegionSize = 0x10000;   // moduleCopy, patternRegion, sampleRegion
inline constexpr uint32_t overlayPicture = 0x1D0000;   // 64 KB
inline constexpr uint32_t effectBMap = 0x1E0000;       // 504,000 bytes
inline constexpr uint32_t effectAMap = 0x260000;       // 256,000 bytes
inline constexpr uint32_t dissolvePicture = 0x2A0000;  // 64,000 bytes
inline constexpr uint32_t projectFlags = 0x2B0000;     // 4096 bytes

// The small tables, 2B1000h..2B6D97h, one block per subsystem.
inline constexpr uint32_t sineTable = 0x2B1000;         // 1024 x s32
inline constexpr uint32_t randomGrid = 0x2B2000;        // 256 bytes
inline constexpr uint32_t scenePalette = 0x2B2100;      // 256 x RGB
inline constexpr uint32_t wobbleTable = 0x2B2400;       // 1280 bytes
inline constexpr uint32_t partStartTick = 0x2B2900;     // u32
inline constexpr uint32_t synthesisScratch = 0x2B2A00;  // 2 x 256 bytes
inline constexpr uint32_t renderWorkingSet = 0x2B2C00;  // up to 2B4000h: clipper, rasterizer
inline constexpr uint32_t renderWorkingSetEnd = 0x2B4000;
inline constexpr uint32_t sceneMatrices = 0x2B4000;  // up to 2B6D98h: the engine's matrices
inline constexpr uint32_t sceneMatricesEnd = 0x2B6D98;
inline constexpr uint32_t vertexWork = 0x2B7000;  // 4096 x 24 bytes: per-vertex render work
inline constexpr uint32_t vertexWorkEnd = 0x2CF000;
inline constexpr uint32_t clipWork = 0x2CF000;  // 16 KB: the clipper's outcodes and cut order
inline constexpr uint32_t clipWorkEnd = 0x2D3000;
inline constexpr uint32_t overlayRuns = 0x2D3000;  // 25,604 bytes: the overlay band's runs
inline constexpr uint32_t overlayRunsEnd = 0x2D9800;

// The data space the show needs: 2944 KB.
inline constexpr uint32_t requiredSize = 2944 * 1024;

}  // namespace region

// Base of the flat data space, set once by runShow from the interface's information (and by
// tests that give the show code a data space of their own).
extern uint8_t* flatDataSpace;

template <typename T>
inline T* regionAt(uint32_t offset) {
    return reinterpret_cast<T*>(flatDataSpace + offset);
}
