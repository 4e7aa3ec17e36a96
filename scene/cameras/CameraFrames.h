#pragma once
// The frame rules the game cameras share: a frame from a view direction with
// the world's up axis (0, 1, 0), and the yaw-pitch-roll angles of a rotation.
#include "core/math/MathTypes.h"

namespace Ro3 {

class Camera;

namespace CameraFrames {

// D = d normalised, R = −(Y × d) normalised, U = (d × (Y × d)) normalised,
// then the camera's frame (location, R, U, D). A direction of zero length, or
// one along the up axis, has no such frame: the camera keeps its axes and
// only moves to the location. False in that case.
bool SetFrameFromDirection(Camera& camera, const Vector3f& location, const Vector3f& direction);

// Y × d, d × (Y × d) and d, each normalised, as the columns of a rotation
// (the target frame of the third-person camera: x points to the left of d).
// False, leaving the rotation unchanged, when any column vanishes.
bool BuildTargetFrame(const Vector3f& direction, Matrix3f& rotation);

// The arcsine that answers ∓π/2 at and beyond ∓1, else atan2(x, √(1 − x²)).
float ASin(float x);

// Yaw about y, pitch about x, roll about z of a rotation; false at the two
// poles (m12 at or beyond ±1), where the roll is 0.
bool ToEulerAngles(const Matrix3f& m, float& yaw, float& pitch, float& roll);
// Rotation about y by yaw × about x by pitch × about z by roll.
Matrix3f FromEulerAngles(float yaw, float pitch, float roll);

} // namespace CameraFrames
} // namespace Ro3
