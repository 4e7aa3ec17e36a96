#pragma once
// The arithmetic of the race rules, apart from the skier so that each rule's
// edge cases can be pinned on their own: gate lines, the moment a checkpoint
// is reached inside a step, the finish mood and the speed figure.
#include "core/math/MathTypes.h"

#include <cstdint>

namespace Ro3 {

class SkierRuleMath {
public:
    // -1, 0 or +1.
    static int32_t Sign(float value);
    // The side of p (x and z) of the line through the gate's flags a and b:
    // G.z * p.x - G.x * p.z - (G.z * a.x - G.x * a.z) with G = b - a.
    static float GateSide(const Vector3f& a, const Vector3f& b, const Vector3f& p);

    enum GateResult { GATE_NOT_CROSSED = 0, GATE_PASSED = 1, GATE_MISSED = 2 };
    // Whether the step from oldPos to newPos crossed the gate line, and
    // between the flags (0 <= t <= 1, t the fraction from a to b) or outside.
    // A path parallel to the gate line that still changes side counts as
    // outside: it crosses nowhere between the flags.
    static GateResult TestGate(const Vector3f& a, const Vector3f& b, const Vector3f& oldPos, const Vector3f& newPos,
                               float* fraction = nullptr);

    // Milliseconds at which the step reaches the checkpoint distance cp, from
    // the curve distances before and after it, the step's seconds and the
    // seconds elapsed at the step's start. A step that did not move along the
    // track (dNew == dOld) takes the end of the step instead of dividing by 0.
    static int32_t CheckpointTime(double cp, double dOld, double dNew, double stepSeconds, double elapsed);

    // 0 without a best time; 2 faster than the best; 1, 3, 4, 5 for more
    // than 5, 10, 20, 30 seconds slower; else 0.
    static int32_t FinishMood(int32_t bestBefore, int32_t finalTime);

    // Millimetres per second of a speed in m/s, falling off steeply above 200 km/h.
    static int32_t SpeedValue(float metresPerSecond);

    // ceil(seconds * 1000) as int32, saturated at the int32 range.
    static int32_t Milliseconds(double seconds);
};

} // namespace Ro3
