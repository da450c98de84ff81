// The base of the flat data space.
#include "intro/data_space.h"

uint8_t* flatDataSpace = nullptr;
