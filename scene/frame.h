// One frame of the scene engine, without drawing.
#pragma once

#include <cstdint>

// Every object's state, viewMatrix and the projection scales at frame (16.16), without drawing.
void evaluateSceneFrame(uint32_t frame);
