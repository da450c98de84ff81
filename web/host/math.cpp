// The math layer of the WebAssembly build. long double is a 128-bit type done in software here,
// and its sinl and atan2l are slow: the extended-precision functions compute in double, which
// gives the same start-up tables as the x87's 80 bits (the sine table and both effect maps:
// no entry lies near enough to a rounding tie to tell them apart; the page's tests compare
// them with the native build's). Single and double precision are the C library's.
#include "platform/math.h"

#include <cmath>

namespace platform {

long double sinExtended(long double x) {
    return sin(static_cast<double>(x));
}
long double cosExtended(long double x) {
    return cos(static_cast<double>(x));
}
long double sqrtExtended(long double x) {
    return sqrt(static_cast<double>(x));
}
long double atan2Extended(long double y, long double x) {
    return atan2(static_cast<double>(y), static_cast<double>(x));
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

// Round to nearest, ties to even: the rounding mode is never changed, so rint gives FISTP's
// result. A long double that holds an integer-rounded double converts exactly.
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
