// The five textures of the 3D scenes, each with its ScenePalette slice, built from the maps.
#pragma once

#include <cstdint>

// The 3x3 binomial blur of a 256 x 256 map; the destination's border stays 0.
void blurPass(const uint8_t* source, uint8_t* destination);

// Start-up steps 3 to 7, in this order: textures 5, 4, 1, 2 and 3.
void buildTexture5();
void buildTexture4();
void buildTexture1();
void buildTexture2();
void buildTexture3();
