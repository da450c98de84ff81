// One frame of the current scene: the scene engine's evaluation, then the renderer's drawing.
#pragma once

#include <cstdint>

// Evaluates the scene at frame (16.16) and draws it.
void runSceneFrame(uint32_t frame);
