/*
 * Moves a camera along a curve by adding speed × elapsed time to a distance, then builds the
 * camera frame from the curve point at that distance. When a path that does not loop is used up,
 * the update that reaches its end still places the camera there; later ones leave the frame alone
 * until Reset.
 */
#include "scene/cameras/SplineCamera.h"

#include "scene/cameras/CameraFrames.h"
#include "scene/cameras/CameraInput.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SplineCamera, "Ro3.SplineCamera", PerspectiveCamera);

SplineCamera::SplineCamera(bool loop, SegmentedCurvef* path, float speed, float fov, float dMin, float dMax)
    : mPath(path), mLoop(loop), mSpeed(speed), mRunning(true), mPathDistance(0.0f), mPathTime(-1.0)
{
    SetTypeName("spline");
    SetFrustumFov(fov, CameraInput::Get().GetScreenRatio(), dMin, dMax);
}

SplineCamera::~SplineCamera() = default;

void SplineCamera::SetTargetPoint(const Vector3f& point) { mTargetPoint = std::make_unique<Vector3f>(point); }

void SplineCamera::Reset()
{
    mRunning = true;
    mPathDistance = 0.0f;
    mPathTime = -1.0;
}

void SplineCamera::Update(double appTime)
{
    if (mRunning && mPath) {
        double dt = 0.0;
        // The first update after Reset moves nothing, and neither does a clock that stands still
        // or runs backwards.
        if (mPathTime != -1.0 && appTime - mPathTime > 0.0)
            dt = appTime - mPathTime;
        mPathTime = appTime;
        const float length = mPath->GetLength();
        mPathDistance += mSpeed * static_cast<float>(dt);
        if (mPathDistance > length) {
            if (mLoop) {
                // The overshoot is dropped: the new lap starts at exactly 0.
                mPathDistance = 0.0f;
            } else {
                mRunning = false;
                mPathDistance = length;
            }
        }
        Vector3f position = mPath->GetPosition(mPathDistance);
        Vector3f direction;
        if (mTargetPoint) {
            direction = *mTargetPoint - position;
        } else {
            // With length 100 and distance 90 the look-ahead stops at 100. Only this branch raises
            // the camera; with a target point it stays on the curve.
            Vector3f ahead = mPath->GetPosition(std::min(mPathDistance + 20.0f, length));
            position.y += 2.0f;
            ahead.y += 2.0f;
            direction = ahead - position;
            // At the very end both points coincide, which leaves no direction to look in.
            if (direction == Vector3f(0, 0, 0)) {
                Vector3f tangent(0, 0, 0);
                if (mPath->GetTangent(mPath->GetParameterAt(1.0f), tangent))
                    direction = tangent;
            }
        }
        CameraFrames::SetFrameFromDirection(*this, position, direction);
    }
    Camera::Update(appTime);
}

} // namespace Ro3
