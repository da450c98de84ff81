// The timeline state and the three scenes' material-to-texture tables.
#include "core/show_state.h"

uint32_t dmaPageLinear = 0;
uint32_t dmaPagePhysical = 0;
uint32_t masterCameraId = 0;

// Scenes 2 and 3 exchange textures 1 and 2.
const uint8_t textureMapScene1[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t textureMapScene2[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
const uint8_t textureMapScene3[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};

const uint8_t* textureMap = textureMapScene1;
