// The math layer of the host build, extended precision: the C library's long double functions
// (the x87's 80 bits). Single and double precision are in c_library_math.cpp.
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

// The current rounding mode is round to nearest, ties to even, so rint gives FISTP's result.
int32_t roundToInt32(long double x) {
    return static_cast<int32_t>(lrintl(x));
}
int64_t roundToInt64(long double x) {
    return static_cast<int64_t>(llrintl(x));
}

}  // namespace platform
