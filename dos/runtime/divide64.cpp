// The 64-bit division helpers that gcc calls on a 32-bit target (libgcc's names), by shift and
// subtract: the 386 has no 64-bit divide.
#include <cstdint>

namespace {

// Quotient and remainder of an unsigned division; a zero divisor divides by zero as the
// processor does, through its own 32-bit division.
uint64_t divideUnsigned(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
    if (divisor == 0) {
        volatile uint32_t zero = 0;
        *remainder = 0;
        return static_cast<uint32_t>(dividend) / zero;
    }
    if ((divisor >> 32) == 0 && (dividend >> 32) == 0) {
        const auto a = static_cast<uint32_t>(dividend);
        const auto b = static_cast<uint32_t>(divisor);
        *remainder = a % b;
        return a / b;
    }
    uint64_t quotient = 0;
    uint64_t rest = 0;
    for (int bit = 63; bit >= 0; --bit) {
        rest = (rest << 1) | ((dividend >> bit) & 1);
        if (rest >= divisor) {
            rest -= divisor;
            quotient |= uint64_t{1} << bit;
        }
    }
    *remainder = rest;
    return quotient;
}

uint64_t magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t a, uint64_t b) {
    uint64_t rest;
    return divideUnsigned(a, b, &rest);
}

uint64_t __umoddi3(uint64_t a, uint64_t b) {
    uint64_t rest;
    divideUnsigned(a, b, &rest);
    return rest;
}

// Truncated toward zero; the remainder takes the dividend's sign.
int64_t __divdi3(int64_t a, int64_t b) {
    uint64_t rest;
    const uint64_t quotient = divideUnsigned(magnitude(a), magnitude(b), &rest);
    return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - quotient : quotient);
}

int64_t __moddi3(int64_t a, int64_t b) {
    uint64_t rest;
    divideUnsigned(magnitude(a), magnitude(b), &rest);
    return static_cast<int64_t>(a < 0 ? 0 - rest : rest);
}

}  // extern "C"
