// The data the executable carries, one table of constant data in a fixed item order.
#pragma once

#include <cstdint>

enum class EmbeddedItemId : uint8_t {
    paletteSlices,    // 6 x 32 colours
    module,           // 24-byte title, u32 length, ModuleImage
    overlayBlock,     // PackedBlock
    dissolveBlock,    // PackedBlock, then FFh and three zero bytes
    effectAPalette,   // 256 colours
    effectBPalette,   // entries 0..239; overlayColours follow directly
    overlayColours,   // 16 colours
    scene1Mesh,       // MediaChunk "mesh data"
    scene1Keyframer,  // MediaChunk "keyframer data"
    scene2Mesh,
    scene2Keyframer,
    scene3Mesh,
    scene3Keyframer,
    titleImage,  // HSI Raw, 320 x 200, 256 colours
};
inline constexpr int embeddedItemCount = 14;

struct EmbeddedItem {
    uint32_t offset;  // from embeddedData
    uint32_t size;    // bytes
};

extern const uint8_t embeddedData[];
extern const uint32_t embeddedDataSize;
extern const EmbeddedItem embeddedItems[embeddedItemCount];
// The items' names as the tools write them (e.g. "03-overlay.pak"). The show never reads them,
// so they stay out of the DOS executable (its link drops what nothing refers to).
extern const char* const embeddedItemFileNames[embeddedItemCount];

inline const uint8_t* embeddedItem(EmbeddedItemId id) {
    return embeddedData + embeddedItems[static_cast<int>(id)].offset;
}
inline uint32_t embeddedItemSize(EmbeddedItemId id) {
    return embeddedItems[static_cast<int>(id)].size;
}
