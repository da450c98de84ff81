// The show's timeline state shared by its parts, the scene engine and the renderer.
#pragma once

#include <cstdint>

#include "core/data_space.h"

// Tick at which the current part began; advanced by each part's nominal length when it ends.
inline uint32_t& partStartTick() {
    return *regionAt<uint32_t>(region::partStartTick);
}

// The interface's 4 KB DMA page below 1 MB, for the music system.
extern uint32_t dmaPageLinear;
extern uint32_t dmaPagePhysical;

// Object number of the camera through which the next 3D scene is seen.
extern uint32_t masterCameraId;

// Face material number (0..8) to texture page, chosen per scene.
extern const uint8_t* textureMap;
extern const uint8_t textureMapScene1[9];
extern const uint8_t textureMapScene2[9];
extern const uint8_t textureMapScene3[9];

// ScenePalette: 256 x (red, green, blue), 8 bits each, in the data space.
inline uint8_t* scenePalette() {
    return regionAt<uint8_t>(region::scenePalette);
}
