// The math layer of the WebAssembly build. Extended is double here (platform/math.h): long
// double is a 128-bit type done in software, slow in arithmetic and slower still in sinl and
// atan2l, and double builds the same start-up tables as the x87's 80 bits (the sine table and
// both effect maps: no entry lies near enough to a rounding tie to tell them apart; the page's
// tests compare them with the native build's). Single and double precision are the C
// library's (platform/native/c_library_math.cpp).
#include "platform/math.h"

#include <cmath>

namespace platform {

Extended sinExtended(Extended x) {
    return sin(x);
}
Extended cosExtended(Extended x) {
    return cos(x);
}
Extended sqrtExtended(Extended x) {
    return sqrt(x);
}
Extended atan2Extended(Extended y, Extended x) {
    return atan2(y, x);
}
Extended piExtended() {
    return 3.141592653589793238462643383279502884;
}

// Round to nearest, ties to even: the rounding mode is never changed, so rint gives FISTP's
// result. The show rounds no long double here; the seam still declares it.
int32_t roundToInt32(long double x) {
    return static_cast<int32_t>(lrintl(x));
}
int64_t roundToInt64(Extended x) {
    return static_cast<int64_t>(llrint(x));
}

}  // namespace platform
