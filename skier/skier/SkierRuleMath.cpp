/*
 * Works out the figures behind the race rules as pure functions: results depend on the arguments
 * alone, and no state is kept. Gate tests compare the sides of a step's two ends and then find the
 * crossing point. Times and speeds are computed in double and go through one saturating conversion
 * to int32.
 */
#include "skier/skier/SkierRuleMath.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Ro3 {

namespace {

int32_t Saturate(double value)
{
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float Cross2(float ux, float uz, float vx, float vz)
{
    return ux * vz - uz * vx;
}

} // namespace

int32_t SkierRuleMath::Sign(float value)
{
    return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
}

float SkierRuleMath::GateSide(const Vector3f& a, const Vector3f& b, const Vector3f& p)
{
    const float gx = b.x - a.x;
    const float gz = b.z - a.z;
    return gz * p.x - gx * p.z - (gz * a.x - gx * a.z);
}

SkierRuleMath::GateResult SkierRuleMath::TestGate(const Vector3f& a, const Vector3f& b, const Vector3f& oldPos,
                                                  const Vector3f& newPos, float* fraction)
{
    // Ending exactly on the line (side 0) already counts as a crossing.
    if (Sign(GateSide(a, b, oldPos)) == Sign(GateSide(a, b, newPos)))
        return GATE_NOT_CROSSED;
    const float dx = newPos.x - oldPos.x;
    const float dz = newPos.z - oldPos.z;
    const float denominator = Cross2(b.x - a.x, b.z - a.z, dx, dz);
    // Parallel to the gate line: no crossing point between the flags exists.
    if (denominator == 0.0f) {
        if (fraction != nullptr)
            *fraction = std::numeric_limits<float>::infinity();
        return GATE_MISSED;
    }
    // For flags at x 0 and 10 on z 0, a step at x 4 from z -1 to 1 gives 8 / 20 = 0.4.
    const float t = Cross2(oldPos.x - a.x, oldPos.z - a.z, dx, dz) / denominator;
    if (fraction != nullptr)
        *fraction = t;
    return (t < 0.0f || t > 1.0f) ? GATE_MISSED : GATE_PASSED;
}

int32_t SkierRuleMath::CheckpointTime(double cp, double dOld, double dNew, double stepSeconds, double elapsed)
{
    const double moved = dNew - dOld;
    const double inside = moved != 0.0 ? (cp - dOld) * stepSeconds / moved : stepSeconds;
    return Saturate((inside + elapsed) * 1000.0);
}

int32_t SkierRuleMath::FinishMood(int32_t bestBefore, int32_t finalTime)
{
    if (bestBefore == 0)
        return 0;
    const int64_t diff = static_cast<int64_t>(bestBefore) - static_cast<int64_t>(finalTime);
    if (diff > 0)
        return 2;
    // Tested from the largest gap down, since 25 seconds slower also passes the smaller limits; it
    // gives 4.
    if (diff < -30000)
        return 5;
    if (diff < -20000)
        return 4;
    if (diff < -10000)
        return 3;
    if (diff < -5000)
        return 1;
    return 0;
}

int32_t SkierRuleMath::SpeedValue(float metresPerSecond)
{
    const double k = static_cast<double>(metresPerSecond) * 3.6;
    // The damping factor is about 0.999 at 100 km/h and 0.37 at 200 km/h.
    const double value = k * std::exp(-std::pow(k / 200.0, 10.0)) / 3.6 * 1000.0;
    return Saturate(value);
}

int32_t SkierRuleMath::Milliseconds(double seconds)
{
    return Saturate(std::ceil(seconds * 1000.0));
}

} // namespace Ro3
