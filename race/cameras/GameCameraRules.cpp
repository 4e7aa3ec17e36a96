/*
 * Pure calculations for the race cameras that keep nothing between calls. The world comes in
 * through the terrain and area callables, and an empty one switches its test off. AdjustForTerrain
 * changes the camera place it is given, while the other rules return their result.
 */
#include "race/cameras/GameCameraRules.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

const double kCameraPi = 3.14159265358979323846;
const Vector3f kCameraWorldUp(0.0f, 1.0f, 0.0f);

// Abramowitz and Stegun 4.4.49: the engine's arc tangent for |x| <= 1.
float PolynomialArcTangent(float x)
{
    const float x2 = x * x;
    return x * (0.9998660f + x2 * (-0.3302995f + x2 * (0.1801410f + x2 * (-0.0851330f + x2 * 0.0208351f))));
}

// The vector turned about the world's up by angle (radians).
Vector3f TurnAboutUp(const Vector3f& v, double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // A positive angle turns +z towards +x: (0, 0, 1) by 90 degrees becomes (1, 0, 0).
    return Vector3f(static_cast<float>(c * v.x + s * v.z), v.y, static_cast<float>(-s * v.x + c * v.z));
}

} // namespace

float GameCameraRules::JitterStrength(float speed)
{
    // The sign of the speed is dropped. 25 m/s is 90 km/h, so x is about 0.571 and the strength
    // about 0.61.
    const double kmh = std::fabs(static_cast<double>(speed)) * 3.6;
    const double x = std::clamp((kmh - 50.0) / 70.0, 0.0, 1.0);
    return static_cast<float>((std::sin((x - 0.5) * kCameraPi) + 1.0) / 2.0);
}

double GameCameraRules::TransitionWeight(double appTime, double endTime, double duration)
{
    if (duration <= 0.0 || appTime > endTime)
        return 1.0;
    // A clock set back before the glide began (a replay from the start, a
    // run skipped back) stays at the glide's first camera: past either end
    // the ease would throw the camera kilometres off the course.
    const double s = std::max((appTime - (endTime - duration)) / duration, 0.0);
    // The weight rises fast and settles gently: at s = 0.5, k is 0.0625 and the target camera
    // already has 0.9375.
    const double k = std::pow(s - 1.0, 4.0);
    return 1.0 - k;
}

bool GameCameraRules::AdjustForTerrain(Vector3f& camera, const Vector3f& target, float clearanceDistance,
                                       float clearanceRadius, const TerrainQuery& terrain, int32_t depth,
                                       int32_t* adjustments)
{
    if (!terrain)
        return false;
    Vector3f d = target - camera;
    d.Normalize();
    Vector3f right = kCameraWorldUp.Cross(d);
    right.Normalize();
    Vector3f up = d.Cross(right);
    up.Normalize();
    const Vector3f bottom = camera + d * clearanceDistance - up * clearanceRadius;
    float ground = 0.0f;
    // Written as a negated comparison so that a NaN height also ends the climb.
    if (!terrain(bottom, ground) || !(ground > bottom.y))
        return false;
    // Raising the camera tilts its view towards the target, which moves the bottom point, so one
    // raise may not be enough and the test is repeated from the new place.
    camera.y += ground - bottom.y;
    if (adjustments != nullptr)
        ++*adjustments;
    // The nested result is not needed, as this call has already raised the camera.
    if (depth <= 5)
        AdjustForTerrain(camera, target, clearanceDistance, clearanceRadius, terrain, depth + 1, adjustments);
    return true;
}

float GameCameraRules::OrbitClearanceRadius(float fovDegrees, float nearDistance, float aspect)
{
    const float halfAngle = static_cast<float>(fovDegrees * kCameraPi / 180.0) * 0.5f;
    // The polynomial holds up to 1 radian, a field of view of about 114 degrees. For 60 degrees,
    // near distance 0.1 and aspect 4/3, g is about 0.048 and the radius about 0.38.
    const float g = nearDistance * PolynomialArcTangent(halfAngle);
    return std::sqrt((aspect * g) * (aspect * g) + g * g) + 0.3f;
}

Vector3f GameCameraRules::FreeCameraBorderStep(const Vector3f& last, const Vector3f& wanted, const AreaTest& allowed,
                                               int32_t* tries)
{
    const Vector3f none(0.0f, 0.0f, 0.0f);
    if (last == none || !allowed || allowed(wanted))
        return wanted;
    const Vector3f move = wanted - last;
    const float length = move.Length();
    Vector3f direction = move;
    direction.Normalize();
    // Small turns come first, so the camera leaves its wanted course as little as possible. The
    // cosine keeps the part of the move that lies along the turned direction: a move of 10 turned
    // by 45 degrees is 7.07 long. At 90 degrees nothing would be left, so the loop stops at 81.
    for (int32_t k = 1; k <= 9; ++k) {
        const double angle = k * kCameraPi / 20.0;
        const Vector3f shortened = direction * static_cast<float>(length * std::cos(angle));
        for (const double turn : {angle, -angle}) {
            const Vector3f candidate = last + TurnAboutUp(shortened, turn);
            if (tries != nullptr)
                ++*tries;
            if (allowed(candidate))
                return candidate;
        }
    }
    return last;
}

Matrix3f GameCameraRules::InterpolateRotation(const Matrix3f& from, const Matrix3f& to, float t)
{
    Quaternionf a;
    Quaternionf b;
    a.FromRotationMatrix(from);
    b.FromRotationMatrix(to);
    float cosine = a.Dot(b);
    // A quaternion and its negative are the same rotation; flipping one picks the shorter arc.
    if (cosine < 0.0f) {
        b = -b;
        cosine = -cosine;
    }
    Quaternionf mixed;
    // Near equal rotations make sine almost 0 and the division below unstable, and a cosine
    // rounded above 1 would make acos return NaN. A linear mix brought back to unit length is
    // close enough there.
    if (cosine > 0.9995f) {
        mixed = a * (1.0f - t) + b * t;
        mixed = mixed * (1.0f / mixed.Length());
    } else {
        const float angle = std::acos(cosine);
        const float sine = std::sin(angle);
        mixed = a * (std::sin((1.0f - t) * angle) / sine) + b * (std::sin(t * angle) / sine);
    }
    Matrix3f result;
    mixed.ToRotationMatrix(result);
    return result;
}

} // namespace Ro3
