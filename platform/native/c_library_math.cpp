// The math layer through the C library, for the host build and the browser build: each function
// is the library's one of its precision (std:: picks sinf, sin or sinl by the argument's type).
// Extended is the x87's long double on the host and double in the browser (platform/math.h),
// whose long double is a slow 128-bit type done in software; double builds the same start-up
// tables there (web/README.md).
#include <cmath>

#include "platform/math.h"

namespace platform {

// The three precisions of sin, cos and sqrt.
#define IN_EVERY_PRECISION(operation)          \
    float operation##Single(float x) {         \
        return std::operation(x);              \
    }                                          \
    double operation##Double(double x) {       \
        return std::operation(x);              \
    }                                          \
    Extended operation##Extended(Extended x) { \
        return std::operation(x);              \
    }
IN_EVERY_PRECISION(sin)
IN_EVERY_PRECISION(cos)
IN_EVERY_PRECISION(sqrt)
#undef IN_EVERY_PRECISION

float tanSingle(float x) {
    return std::tan(x);
}
float atan2Single(float y, float x) {
    return std::atan2(y, x);
}
Extended atan2Extended(Extended y, Extended x) {
    return std::atan2(y, x);
}
float absSingle(float x) {
    return std::fabs(x);
}
Extended piExtended() {
    return static_cast<Extended>(3.141592653589793238462643383279502884L);
}

// The current rounding mode is round to nearest, ties to even, so rint gives FISTP's result.
int32_t roundToInt32(float x) {
    return static_cast<int32_t>(std::lrint(x));
}
int32_t roundToInt32(double x) {
    return static_cast<int32_t>(std::lrint(x));
}
int32_t roundToInt32(long double x) {
    return static_cast<int32_t>(std::lrint(x));
}
int64_t roundToInt64(Extended x) {
    return static_cast<int64_t>(std::llrint(x));
}

}  // namespace platform
