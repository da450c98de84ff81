// The small math layer the show uses: x87-style functions in the precisions the show asks for,
// and float-to-integer conversion that rounds to nearest, ties to even (FISTP in its default
// rounding mode). Declarations only: each target has its own implementation (the host build's
// over the C library in platform/native/math.cpp, the DOS build's on the 387 in dos/).
#pragma once

#include <cstdint>

namespace platform {

// Extended precision (80-bit long double on x86).
long double sinExtended(long double x);
long double cosExtended(long double x);
long double sqrtExtended(long double x);
long double atan2Extended(long double y, long double x);
long double piExtended();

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
int64_t roundToInt64(long double x);

}  // namespace platform
