// The math layer of the host build: the C library's functions, in the precisions asked for.
#include "platform/math.h"

#include <cmath>

namespace platform {

long double sinExtended(long double x) {
    return sinl(x);
}
long double cosExtended(long double x) {
    return cosl(x);
}
long double sqrtExtended(long double x) {
    return sqrtl(x);
}
long double atan2Extended(long double y, long double x) {
    return atan2l(y, x);
}
long double piExtended() {
    return 3.141592653589793238462643383279502884L;
}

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
int32_t roundToInt32(long double x) {
    return static_cast<int32_t>(lrintl(x));
}
int64_t roundToInt64(long double x) {
    return static_cast<int64_t>(llrintl(x));
}

}  // namespace platform
