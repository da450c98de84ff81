// The math layer of the DOS build, on the 387: FSIN, FCOS, FPTAN, FPATAN, FSQRT and FISTP. Every
// function computes in the FPU's precision and rounds once to the precision it returns; FISTP
// rounds to nearest, ties to even, the FPU's default control word, which the show never changes.
#include "platform/math.h"

namespace platform {

namespace {

long double sine(long double x) {
    asm("fsin" : "+t"(x));
    return x;
}
long double cosine(long double x) {
    asm("fcos" : "+t"(x));
    return x;
}
long double squareRoot(long double x) {
    asm("fsqrt" : "+t"(x));
    return x;
}
// FPTAN leaves 1.0 above tan(x); it is dropped.
long double tangent(long double x) {
    asm("fptan\n\tfstp %%st(0)" : "+t"(x));
    return x;
}
// FPATAN: arctangent of ST(1) / ST(0) in the quadrant of the pair, popping one.
long double arcTangent2(long double y, long double x) {
    long double result;
    asm("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}
template <typename Integer>
Integer storeRounded(long double x) {
    Integer result;
    asm("fistp%z0 %0" : "=m"(result) : "t"(x) : "st");
    return result;
}

}  // namespace

long double sinExtended(long double x) {
    return sine(x);
}
long double cosExtended(long double x) {
    return cosine(x);
}
long double sqrtExtended(long double x) {
    return squareRoot(x);
}
long double atan2Extended(long double y, long double x) {
    return arcTangent2(y, x);
}
long double piExtended() {
    long double pi;
    asm("fldpi" : "=t"(pi));
    return pi;
}

float sinSingle(float x) {
    return static_cast<float>(sine(x));
}
float cosSingle(float x) {
    return static_cast<float>(cosine(x));
}
float tanSingle(float x) {
    return static_cast<float>(tangent(x));
}
float sqrtSingle(float x) {
    return static_cast<float>(squareRoot(x));
}
float atan2Single(float y, float x) {
    return static_cast<float>(arcTangent2(y, x));
}
float absSingle(float x) {
    asm("fabs" : "+t"(x));
    return x;
}

double sinDouble(double x) {
    return static_cast<double>(sine(x));
}
double cosDouble(double x) {
    return static_cast<double>(cosine(x));
}
double sqrtDouble(double x) {
    return static_cast<double>(squareRoot(x));
}

int32_t roundToInt32(float x) {
    return storeRounded<int32_t>(x);
}
int32_t roundToInt32(double x) {
    return storeRounded<int32_t>(x);
}
int32_t roundToInt32(long double x) {
    return storeRounded<int32_t>(x);
}
int64_t roundToInt64(long double x) {
    return storeRounded<int64_t>(x);
}

}  // namespace platform
