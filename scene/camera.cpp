// The master camera: the viewing transform and the perspective scales of the frame.
#include "scene/camera.h"

#include "core/fatal_error.h"
#include "core/float_bits.h"
#include "core/show_state.h"
#include "platform/math.h"
#include "scene/hierarchy.h"
#include "scene/scene_lookup.h"
#include "scene/scene_object.h"
#include "scene/scene_state.h"

namespace {

inline constexpr float pi = 3.14159265358979f;

// Tests the bit rather than comparing with zero, so -0 counts as negative.
bool signBitSet(float x) {
    return (floatBits(x) >> 31) != 0;
}

struct Point {
    float x, y, z;
};

// (p, 1) x m, first three components.
Point transformPoint(const float p[3], const Matrix4& m) {
    return {
        p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0],
        p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1],
        p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2],
    };
}

}  // namespace

// Runs after buildLocalMatrices, because ancestorMatrix multiplies the local matrices of the
// current frame.
void setupCamera() {
    const int32_t cameraNumber = static_cast<int32_t>(masterCameraId);
    const SceneObject* camera = findLastObject(cameraNumber);
    // The reads of camera below rely on reportFatalError not returning.
    if (camera == nullptr || camera->type != ObjectType::camera) {
        reportFatalError("invalid master camera\r\n");
    }
    const int32_t targetNumber = camera->targetNumber();
    const SceneObject* target = findLastObject(targetNumber);
    if (target == nullptr || target->type != ObjectType::cameraTarget) {
        reportFatalError("invalid master camera target -> converter error\r\n");
    }
    // Positions are relative to the parent, and ancestorMatrix leaves out the object's own matrix.
    // Each result is used up before the next call overwrites it.
    const Point tw = transformPoint(target->position, ancestorMatrix(targetNumber));
    const Point ew = transformPoint(camera->position, ancestorMatrix(cameraNumber));

    // Half the field of view in radians: 90 degrees gives pi/4, tangent 1, so a viewWidth of 318
    // yields scales 159 and 132.5.
    const float h = camera->fov() * pi / 360;
    projScaleH = (1 / platform::tanSingle(h)) * viewWidth / 2;
    projScaleV = projScaleH * 5 / 6;

    // Line of sight n, and the horizontal side vector u with a non-negative x.
    const float dx = tw.x - ew.x, dy = tw.y - ew.y, dz = tw.z - ew.z;
    const float length = platform::sqrtSingle(dx * dx + dy * dy + dz * dz);
    const float nx = dx / length, ny = dy / length, nz = dz / length;
    const float ratio = ny / nx;
    // Equals nx² / (nx² + ny²). With nx = 0 and ny nonzero the ratio is infinite, q is 0 and u
    // becomes (1, 0).
    const float q = 1 / (1 + ratio * ratio);
    const float ux = platform::sqrtSingle(1 - q);
    float uy = platform::sqrtSingle(q);
    // Keeps u perpendicular to n: for n = (0.6, 0.8, 0), u = (0.8, -0.6).
    if (signBitSet(-(nx * ny))) {
        uy = -uy;
    }

    Matrix4 v = identityMatrix;
    // The first column is n x u, which completes the orthogonal axes: down, right, depth.
    v.m[0][0] = -nz * uy;
    v.m[1][0] = nz * ux;
    v.m[2][0] = nx * uy - ny * ux;
    v.m[0][1] = ux;
    v.m[1][1] = uy;
    v.m[2][1] = 0;
    v.m[0][2] = nx;
    v.m[1][2] = ny;
    v.m[2][2] = nz;

    const Matrix4 e = translationMatrix(-ew.x, -ew.y, -ew.z);

    // Roll about the line of sight; the half turn undoes the flip of u when ny changes sign.
    float theta = -(camera->roll() / 360) * 2 * pi;
    if (signBitSet(ny)) {
        theta += pi;
    }
    Matrix4 roll = identityMatrix;
    roll.m[0][0] = platform::cosSingle(theta);
    roll.m[0][1] = -platform::sinSingle(theta);
    roll.m[1][0] = platform::sinSingle(theta);
    roll.m[1][1] = platform::cosSingle(theta);

    // Row vectors apply the leftmost factor first: eye to origin, turn onto the axes, then roll.
    viewMatrix = (e * v) * roll;
}
