// The embedded scene chunks and the mesh data as stored, and their conversion to the in-memory
// ObjectList.
#pragma once

#include <cstdint>

// Header of every embedded scene chunk; the payload follows at offset 36.
struct MediaChunk {
    char id[16];    // "tirmak media" and four zero bytes
    char name[16];  // "mesh data" or "keyframer data", zero padded
    uint32_t length;
};
static_assert(sizeof(MediaChunk) == 36);
inline constexpr uint32_t mediaChunkHeaderSize = sizeof(MediaChunk);
inline constexpr char mediaChunkId[] = "tirmak media";
inline constexpr char meshChunkName[] = "mesh data";
inline constexpr char keyframerChunkName[] = "keyframer data";

// Geometry as stored in a mesh data chunk (little-endian, read with memcpy: unaligned).
struct StoredVertex {
    int16_t x, y, z, u, v, aux0, aux1, aux2;
};
struct StoredFace {
    int16_t indexA, indexB, indexC, material, faceFlags, reserved[3];
};
static_assert(sizeof(StoredVertex) == 16 && sizeof(StoredFace) == 16);

// Fixed divisors of the stored texture coordinates and auxiliary components.
inline constexpr float storedUvDivisor = 8192.0f;
inline constexpr float storedAuxDivisor = 32767.0f;

// Builds the ObjectList at destination (inside the flat data space) from a mesh data payload
// (offset 36 of its chunk; the stored array offsets count from the chunk's first byte).
void convertMeshData(const uint8_t* payload, uint8_t* destination);
