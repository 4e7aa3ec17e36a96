#pragma once
// The rules the game's race cameras follow, apart from the engine cameras
// they steer: how hard the first-person view shakes at a speed, how far a
// transition between two cameras has come, how the orbit camera climbs out of
// the terrain, and how the free camera slides along the border of the area
// it may fly in.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class GameCameraRules {
public:
    // The first-person roll jitter's strength at a speed (metres per second):
    // 0 up to 50 km/h, 1 from 120 km/h, a half sine wave between (0.5 at 85).
    static float JitterStrength(float speed);

    // The share of the target camera in a transition of duration seconds that
    // ends at endTime: 1 - (s - 1)^4 with s the elapsed share; 1 once it ended
    // (or without a duration).
    static double TransitionWeight(double appTime, double endTime, double duration);

    // The height of the ground under a point's x and z; false when there is none.
    using TerrainQuery = std::function<bool(const Vector3f& point, float& height)>;

    // The orbit camera keeps the bottom of its near plane above the ground:
    // b = camera + d * clearanceDistance - up' * clearanceRadius (d towards the
    // target, up' the camera's up); while the ground under b lies above b the
    // camera is raised by the difference and tried again, at most seven times
    // from depth 0. Returns whether the first try raised the camera; the
    // number of raises is counted into adjustments when given.
    static bool AdjustForTerrain(Vector3f& camera, const Vector3f& target, float clearanceDistance,
                                 float clearanceRadius, const TerrainQuery& terrain, int32_t depth = 0,
                                 int32_t* adjustments = nullptr);

    // The clearance radius of an orbit camera: the half-diagonal of its near
    // plane plus 0.3, the half height from the field of view (degrees)
    // through the polynomial arc-tangent approximation the engine uses.
    static float OrbitClearanceRadius(float fovDegrees, float nearDistance, float aspect);

    // Whether the free camera may be at a point (the area map's value there
    // is not 0; outside the map counts as allowed).
    using AreaTest = std::function<bool(const Vector3f& point)>;

    // Where a free camera that wants to move from last (an accepted place;
    // (0, 0, 0): none yet) to wanted ends up: wanted when it is allowed (or
    // nothing was accepted before); else the move turned about the world's up
    // by 9, -9, 18, -18 ... 81, -81 degrees and shortened by the cosine, the
    // first that is allowed; else last. tries counts the turned moves tested.
    static Vector3f FreeCameraBorderStep(const Vector3f& last, const Vector3f& wanted, const AreaTest& allowed,
                                         int32_t* tries = nullptr);

    // Spherical interpolation between two proper rotations by t (unit
    // quaternions, along the shorter arc). Camera axis matrices have their
    // first column negated and must be turned into rotations first.
    static Matrix3f InterpolateRotation(const Matrix3f& from, const Matrix3f& to, float t);
};

} // namespace Ro3
