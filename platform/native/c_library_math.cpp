// The math layer's single and double precision through the C library, for every target whose
// library has them (the host build, the browser build).
#include <cmath>

#include "platform/math.h"

namespace platform {

float sinSingle(float x) {
    return sinf(x);
}
float cosSingle(float x) {
    return cosf(x);
}
float tanSingle(float x) {
    return tanf(x);
}
float sqrtSingle(float x) {
    return sqrtf(x);
}
float atan2Single(float y, float x) {
    return atan2f(y, x);
}
float absSingle(float x) {
    return fabsf(x);
}

double sinDouble(double x) {
    return sin(x);
}
double cosDouble(double x) {
    return cos(x);
}
double sqrtDouble(double x) {
    return sqrt(x);
}

// The current rounding mode is round to nearest, ties to even, so rint gives FISTP's result.
int32_t roundToInt32(float x) {
    return static_cast<int32_t>(lrintf(x));
}
int32_t roundToInt32(double x) {
    return static_cast<int32_t>(lrint(x));
}

}  // namespace platform
