// The small math layer the show uses: x87-style functions in the precisions the show asks for,
// and float-to-integer conversion that rounds to nearest, ties to even (FISTP in its default
// rounding mode).
#pragma once

#include <cmath>
#include <cstdint>

namespace platform {

// Extended precision (80-bit long double on x86).
inline long double sinExtended(long double x) {
    return sinl(x);
}
inline long double cosExtended(long double x) {
    return cosl(x);
}
inline long double sqrtExtended(long double x) {
    return sqrtl(x);
}
inline long double atan2Extended(long double y, long double x) {
    return atan2l(y, x);
}
inline long double piExtended() {
    return 3.141592653589793238462643383279502884L;
}

// Single precision.
inline float sinSingle(float x) {
    return sinf(x);
}
inline float cosSingle(float x) {
    return cosf(x);
}
inline float tanSingle(float x) {
    return tanf(x);
}
inline float sqrtSingle(float x) {
    return sqrtf(x);
}
inline float atan2Single(float y, float x) {
    return atan2f(y, x);
}
inline float absSingle(float x) {
    return fabsf(x);
}

// Double precision.
inline double sinDouble(double x) {
    return sin(x);
}
inline double cosDouble(double x) {
    return cos(x);
}
inline double sqrtDouble(double x) {
    return sqrt(x);
}

// Round to nearest, ties to even, as the FPU stores an integer. The current rounding mode is
// never changed by the show, so rint gives exactly that.
inline int32_t roundToInt32(float x) {
    return static_cast<int32_t>(lrintf(x));
}
inline int32_t roundToInt32(double x) {
    return static_cast<int32_t>(lrint(x));
}
inline int32_t roundToInt32(long double x) {
    return static_cast<int32_t>(lrintl(x));
}
inline int64_t roundToInt64(long double x) {
    return static_cast<int64_t>(llrintl(x));
}

}  // namespace platform
