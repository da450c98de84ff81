// The base of the flat data space.
#include "core/data_space.h"

uint8_t* flatDataSpace = nullptr;
