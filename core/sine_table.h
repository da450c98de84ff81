// sineTable: 1024 signed 32-bit entries, entry i = 65535 x sin(pi x i / 512), in the data space.
#pragma once

#include <cstdint>

#include "core/data_space.h"

inline constexpr uint32_t sineTableLength = 1024;

inline int32_t* sineTable() {
    return regionAt<int32_t>(region::sineTable);
}

// Fills sineTable, rounded to nearest (ties to even) from extended precision.
void buildSineTable();
