/*
 * Builds view frames from a direction and the world's up axis, and converts between rotations and
 * yaw, pitch and roll. A camera's axes satisfy R × U = −D, so the cameras flip the third column
 * when they go to or from angles, which describe an ordinary rotation. No state is kept between
 * calls.
 */
#include "scene/cameras/CameraFrames.h"

#include "scene/Camera.h"

#include <cmath>
#include <numbers>

namespace Ro3::CameraFrames {

namespace {
const Vector3f kUp(0.0f, 1.0f, 0.0f);
}

bool SetFrameFromDirection(Camera& camera, const Vector3f& location, const Vector3f& direction)
{
    Vector3f d = direction;
    // For direction (0, 0, 2) side is (2, 0, 0), so right becomes (−1, 0, 0) and up, from (0, 4,
    // 0), becomes (0, 1, 0).
    const Vector3f side = kUp.Cross(direction);
    Vector3f right = -side;
    Vector3f up = direction.Cross(side);
    // Normalize turns a vanishing vector into zero; a zero axis would give a
    // frame without planes or view, so the camera keeps the axes it had.
    if (d.Normalize() == 0.0f || right.Normalize() == 0.0f || up.Normalize() == 0.0f) {
        camera.SetLocation(location, true);
        return false;
    }
    camera.SetFrame(location, right, up, d);
    return true;
}

bool BuildTargetFrame(const Vector3f& direction, Matrix3f& rotation)
{
    Vector3f d = direction;
    Vector3f left = kUp.Cross(direction);
    if (left.Normalize() == 0.0f)
        return false;
    Vector3f up = direction.Cross(left);
    if (up.Normalize() == 0.0f || d.Normalize() == 0.0f)
        return false;
    rotation = Matrix3f::FromColumns(left, up, d);
    return true;
}

float ASin(float x)
{
    constexpr float halfPi = std::numbers::pi_v<float> / 2.0f;
    // Rounding can push a matrix element slightly past 1, where the square root below would give
    // NaN.
    if (x <= -1.0f)
        return -halfPi;
    if (x >= 1.0f)
        return halfPi;
    return std::atan2(x, std::sqrt(1.0f - x * x));
}

bool ToEulerAngles(const Matrix3f& m, float& yaw, float& pitch, float& roll)
{
    constexpr float halfPi = std::numbers::pi_v<float> / 2.0f;
    const float m12 = m(1, 2);
    if (m12 > -1.0f && m12 < 1.0f) {
        yaw = std::atan2(m(0, 2), m(2, 2));
        pitch = ASin(-m12);
        roll = std::atan2(m(1, 0), m(1, 1));
        return true;
    }
    // At a pole yaw and roll turn about the same axis, so yaw takes both: yaw 0.5 and roll 0.2 at
    // pitch −π/2 come back as 0.7 and 0.
    if (m12 >= 1.0f) {
        yaw = std::atan2(-m(0, 1), m(0, 0));
        pitch = -halfPi;
    } else {
        yaw = std::atan2(m(0, 1), m(0, 0));
        pitch = halfPi;
    }
    roll = 0.0f;
    return false;
}

Matrix3f FromEulerAngles(float yaw, float pitch, float roll)
{
    return Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), yaw) * Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), pitch) *
           Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), roll);
}

} // namespace Ro3::CameraFrames
