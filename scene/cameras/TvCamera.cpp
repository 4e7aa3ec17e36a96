/*
 * Chooses a stored placement for the interpolated target point and films from it. Update runs in a
 * fixed order: select and activate the spot, measure progress on its rail, move along its path,
 * settle the look-at point, then zoom and build the frame. Each step uses the results of the ones
 * before it. Rail progress, path distance and path speed belong to the current spot and start over
 * when ActivateSpot changes it. With no valid spot the camera frame is left untouched.
 */
#include "scene/cameras/TvCamera.h"

#include "scene/cameras/CameraInput.h"
#include "scene/cameras/ThirdPersonCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TvCamera, "Ro3.TvCamera", PerspectiveCamera);

TvCamera::TvCamera(const Array<Ptr<ReplayCamera>>* spots, float fov, float dMin, float dMax)
    : prevTarget(0, 0, 1), target(0, 0, 1), mSpots(spots), mRailProgress(0.0f), mPathDistance(0.0f),
      mPathSpeed(0.0f), mCurrentSpot(-1), mCurrentFov(fov), mRoll(0.0f), mPosition(0, 0, 0), mLookAt(0, 0, 1)
{
    SetTypeName("tv");
    TvCamera::Reset();
    SetFrustumFov(fov, CameraInput::Get().GetScreenRatio(), dMin, dMax);
}

TvCamera::~TvCamera() = default;

void TvCamera::Reset()
{
    prevTarget = target = mLookAt = Vector3f(0, 0, 1);
    prevTargetTime = targetTime = 0.0;
    mRailProgress = 0.0f;
    mPosition = Vector3f(0, 0, 0);
    mCurrentSpot = -1;
    mPathDistance = 0.0f;
    mPathSpeed = 0.0f;
    mRoll = 0.0f;
}

// Null covers a missing list and an index out of range, including the −1 that stands for no spot.
ReplayCamera* TvCamera::GetSpot(int32_t index) const
{
    if (mSpots == nullptr || index < 0 || index >= mSpots->GetQuantity())
        return nullptr;
    return (*mSpots)[index].Get();
}

int32_t TvCamera::SelectSpot(const Vector3f& point, int32_t current)
{
    // The second pass happens only if alternateGroup was set; it is cleared on the way and stays
    // cleared until set from outside.
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t best = -1;
        int32_t bestPriority = 0;
        const int32_t count = mSpots != nullptr ? mSpots->GetQuantity() : 0;
        for (int32_t i = 0; i < count; ++i) {
            const ReplayCamera* spot = GetSpot(i);
            if (spot == nullptr)
                continue;
            // A group above 2 fits in both modes; 0 and negative groups do not fit in either.
            const bool fits = (spot->group == ReplayCamera::GROUP_MAIN && !alternateGroup) ||
                              (spot->group == ReplayCamera::GROUP_ALTERNATE && alternateGroup) || spot->group > 2;
            if (!fits || !OrientedBox::ContainsPoint(point, spot->region))
                continue;
            // The >= gives ties to the later index: priorities 3, 5, 5 choose index 2.
            if (best == -1 || spot->priority >= bestPriority) {
                best = i;
                bestPriority = spot->priority;
            }
        }
        if (best != -1)
            return best;
        if (!alternateGroup)
            break;
        alternateGroup = false;
    }
    return current;
}

void TvCamera::ActivateSpot(int32_t index)
{
    // Update calls this every frame, so without the early return the motion and zoom would restart
    // each time.
    if (index == mCurrentSpot)
        return;
    mCurrentSpot = index;
    const ReplayCamera* spot = GetSpot(index);
    if (spot == nullptr)
        return;
    mRoll = spot->roll;
    mCurrentFov = spot->startFov;
    mRailProgress = 0.0f;
    mPathDistance = 0.0f;
    mPathSpeed = spot->startSpeed;
    // Holds for a spot without a path; with one, MoveAlongPath replaces the position in the same
    // update.
    mPosition = spot->GetPlacementPosition();
}

void TvCamera::MoveAlongPath(const ReplayCamera& spot, float fraction, float elapsed)
{
    const SegmentedCurvef& path = *spot.GetPath();
    const float length = path.GetLength();
    const float wanted = fraction * length;
    // With no time elapsed the inverse is 0, and neither speed nor distance changes below.
    const float inverse = elapsed != 0.0f ? 1.0f / elapsed : 0.0f;
    // The acceleration that would reach the wanted distance in this one step. At distance 10,
    // speed 4 and elapsed 0.5, a wanted 13 gives (3 × 2 − 4) × 2 = 4: the speed becomes 6 and the
    // step covers 3.
    float acceleration = ((wanted - mPathDistance) * inverse - mPathSpeed) * inverse;
    if (spot.maxAcceleration > 0.0f)
        acceleration = std::clamp(acceleration, -spot.maxAcceleration, spot.maxAcceleration);
    // The braking distance divides by the acceleration limit: without a limit
    // there is no braking test (it would divide by zero).
    if (spot.deceleration > 0.0f && spot.maxAcceleration > 0.0f) {
        const float ratio = mPathSpeed / spot.maxAcceleration;
        // Same as speed² / (2 × maxAcceleration) > distance left. At speed 10 and limit 5 that is
        // 10, so braking starts with less than 10 to go.
        if (ratio * ratio - 2.0f * (length - mPathDistance) / spot.maxAcceleration > 0.0f)
            acceleration = -spot.deceleration;
    }
    // The speed stops at 0, so the camera waits on its path rather than backing up.
    mPathSpeed = std::max(0.0f, mPathSpeed + elapsed * acceleration);
    mPathDistance += elapsed * mPathSpeed;
    if (mPathDistance > length) {
        mPathDistance = length;
        mPathSpeed = 0.0f;
    }
    mPosition = path.GetPosition(mPathDistance);
}

void TvCamera::Update(double appTime)
{
    const float s = static_cast<float>(ThirdPersonCamera::SampleWeight(prevTargetTime, targetTime, appTime));
    mLookAt = prevTarget * (1.0f - s) + target * s;
    double elapsedTime = appTime - GetLastUpdateTime();
    // Written as a negation so that a NaN also becomes 0.
    if (!(elapsedTime > 0.0))
        elapsedTime = 0.0;
    const float elapsed = static_cast<float>(elapsedTime);

    // Has to come before mLookAt is replaced below, since selection and rail progress need the
    // target's own position.
    ActivateSpot(SelectSpot(mLookAt, mCurrentSpot));
    const ReplayCamera* spot = GetSpot(mCurrentSpot);
    if (spot != nullptr) {
        float fraction = 0.0f;
        if (const SegmentedCurvef* rail = spot->GetRail()) {
            const float railLength = rail->GetLength();
            const float t = std::clamp(rail->GetDistanceAt(mLookAt, false), 0.0f, railLength);
            // Progress only grows while the spot is active, so a target that turns back does not
            // pull the camera back.
            mRailProgress = std::max(mRailProgress, t);
            if (railLength > 0.00001f)
                fraction = mRailProgress / railLength;
        }
        if (spot->GetPath() != nullptr)
            MoveAlongPath(*spot, fraction, elapsed);

        // Looking along the path needs both curves; lacking one, the mode falls back to the
        // placement's direction. Other modes leave mLookAt on the target.
        if (spot->lookMode == ReplayCamera::LOOK_ALONG_PATH && spot->GetRail() != nullptr &&
            spot->GetPath() != nullptr)
            mLookAt = spot->GetPath()->GetPosition(mRailProgress);
        else if (spot->lookMode == ReplayCamera::LOOK_ALONG_PATH || spot->lookMode == ReplayCamera::LOOK_ALONG_PLACEMENT)
            mLookAt = mPosition - spot->GetPlacementColumn(2);

        float fovTarget = spot->targetFov;
        if (spot->zoomPercent > 0.0f) {
            // At zoomPercent 1 and distance 200, y is 2 and the angle is atan(1) = 45 degrees. A
            // greater distance narrows the view, which keeps the subject's size in the picture
            // roughly steady.
            const float y = spot->zoomPercent * (mLookAt - mPosition).Length() / 100.0f;
            if (y > 0.0f)
                fovTarget = std::clamp(std::atan(2.0f / y) * (180.0f / std::numbers::pi_v<float>), 1.0f, 175.0f);
        }
        const float difference = fovTarget - mCurrentFov;
        const float step = elapsed * spot->fovRate;
        // Landing on the target once it is within a step prevents overshoot: with 0.3 left and a
        // step of 0.5, adding the step would swing past it.
        if (std::fabs(difference) <= 1e-7f || std::fabs(difference) <= step)
            mCurrentFov = fovTarget;
        else
            mCurrentFov += difference > 0.0f ? step : -step;

        // m points from the look-at point back to the camera, against the view direction, which is
        // why the third column is negated for SetFrame.
        Vector3f m = mPosition - mLookAt;
        Vector3f q = Vector3f(0, 1, 0).Cross(m);
        Vector3f p = m.Cross(q);
        // The camera on its look-at point, or straight above it, has no view
        // direction to build a frame from: the last frame stays.
        SetFrustumFov(mCurrentFov, CameraInput::Get().GetScreenRatio(), GetDMin(), GetDMax());
        if (m.Normalize() != 0.0f && q.Normalize() != 0.0f && p.Normalize() != 0.0f) {
            // Multiplying the roll on the right turns the camera about its own viewing axis, not
            // the world's z.
            const Matrix3f frame = Matrix3f::FromColumns(q, p, m) * Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), mRoll);
            SetFrame(mPosition, frame.GetColumn(0), frame.GetColumn(1), -frame.GetColumn(2));
        } else {
            SetLocation(mPosition, true);
        }
    }
    Camera::Update(appTime);
}

} // namespace Ro3
