// 4x4 float matrices for row vectors: a point is the row (x, y, z, 1) times the matrix, the fourth
// row holds the translation, and A x B applies A first.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct Matrix4 {
    float m[4][4];
};
static_assert(sizeof(Matrix4) == 64);

inline constexpr Matrix4 identityMatrix = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The identity with its fourth row set to (x, y, z, 1).
inline Matrix4 translationMatrix(float x, float y, float z) {
    Matrix4 t = identityMatrix;
    t.m[3][0] = x;
    t.m[3][1] = y;
    t.m[3][2] = z;
    return t;
}

// a x b: entry [i][j] = sum over k of a[i][k] b[k][j], every entry a 32-bit float.
inline Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
#if defined(__SSE2__) && defined(__SSE2_MATH__)
    // A row of r at a time, its four sums in the lanes of one register, each formed in the
    // order of the loop below: the same floats.
    const __m128 b0 = _mm_loadu_ps(b.m[0]);
    const __m128 b1 = _mm_loadu_ps(b.m[1]);
    const __m128 b2 = _mm_loadu_ps(b.m[2]);
    const __m128 b3 = _mm_loadu_ps(b.m[3]);
    for (int i = 0; i < 4; ++i) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
        _mm_storeu_ps(r.m[i], sum);
    }
#else
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
#endif
    return r;
}
