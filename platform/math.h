// The small math layer the show uses: x87-style functions in the precisions the show asks for,
// and float-to-integer conversion that rounds to nearest, ties to even (FISTP in its default
// rounding mode). Declarations only: each target has its own implementation (the host and browser
// builds' over the C library in platform/native/, the DOS build's on the 387 in dos/).
#pragma once

#include <cstdint>

namespace platform {

// Extended precision: the x87's 80-bit long double. WebAssembly has only a slow 128-bit long
// double done in software; there Extended is double, which builds the same tables
// (web/README.md).
#if defined(__wasm__)
using Extended = double;
#else
using Extended = long double;
#endif
Extended sinExtended(Extended x);
Extended cosExtended(Extended x);
Extended sqrtExtended(Extended x);
Extended atan2Extended(Extended y, Extended x);
Extended piExtended();

// Single precision.
float sinSingle(float x);
float cosSingle(float x);
float tanSingle(float x);
float sqrtSingle(float x);
float atan2Single(float y, float x);
float absSingle(float x);

// Double precision.
double sinDouble(double x);
double cosDouble(double x);
double sqrtDouble(double x);

// Round to nearest, ties to even, as the FPU stores an integer; the show never changes the
// rounding mode.
int32_t roundToInt32(float x);
int32_t roundToInt32(double x);
int32_t roundToInt32(long double x);
int64_t roundToInt64(Extended x);

}  // namespace platform
