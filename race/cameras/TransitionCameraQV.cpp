/*
 * Blends the frame and frustum of two other cameras by a weight that depends on the time left.
 * StartTransition sets the end time, and each Update first updates both cameras, so the blend
 * follows them while they move. With a pivot racer the place swings around him in BlendAround;
 * otherwise it runs straight and the orientation is slerped. The first update after the end time
 * copies the target camera and marks the transition done.
 */
#include "race/cameras/TransitionCameraQV.h"

#include "race/cameras/GameCameraRules.h"
#include "race/cameras/GameCameraSource.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TransitionCameraQV, "TransitionCameraQV", PerspectiveCamera);

namespace {

// Camera axes have their first column negated against a proper rotation.
Matrix3f FlipFirstAxis(Matrix3f axes)
{
    axes.SetColumn(0, -axes.GetColumn(0));
    return axes;
}

// Spherical interpolation of unit quaternions along the shorter arc.
Quaternionf SlerpShorter(const Quaternionf& from, Quaternionf to, float t)
{
    float cosine = from.Dot(to);
    // A quaternion and its negative are the same rotation; flipping one makes the dot product
    // positive and picks the shorter arc.
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
    // Below about 0.03 radians the sine nears zero and the division loses precision, so a
    // normalized linear mix is used.
    if (cosine > 0.9995f) {
        Quaternionf mixed = from * (1.0f - t) + to * t;
        return mixed * (1.0f / mixed.Length());
    }
    const float angle = std::acos(cosine);
    const float sine = std::sin(angle);
    return from * (std::sin((1.0f - t) * angle) / sine) + to * (std::sin(t * angle) / sine);
}

} // namespace

TransitionCameraQV::TransitionCameraQV() : mSource(nullptr), mTarget(nullptr), mDuration(1.0), mEndTime(-1.0) {}

void TransitionCameraQV::StartTransition(double time) { mEndTime = time + mDuration; }

void TransitionCameraQV::Update(double appTime)
{
    if (mSource != nullptr && mTarget != nullptr) {
        mSource->Update(appTime);
        mTarget->Update(appTime);
        // An end time of -1 means no transition is running, so the target is shown even before the
        // first start.
        if (mEndTime != -1.0 && appTime <= mEndTime) {
            const float m = static_cast<float>(GameCameraRules::TransitionWeight(appTime, mEndTime, mDuration));
            const float k = 1.0f - m;
            GameCameraRacer racer;
            const bool around = mPivot && mPivot->GetFocusRacer(racer);
            if (around)
                BlendAround(racer.position, m);
            const Vector3f location = mTarget->GetLocation() * m + mSource->GetLocation() * k;
            Quaternionf from;
            Quaternionf to;
            // A quaternion can hold only a proper rotation, so the mirrored camera axes are
            // flipped before the conversion and flipped back afterwards.
            from.FromRotationMatrix(FlipFirstAxis(mSource->GetLocal().GetMatrix()));
            to.FromRotationMatrix(FlipFirstAxis(mTarget->GetLocal().GetMatrix()));
            Matrix3f axes;
            SlerpShorter(from, to, m).ToRotationMatrix(axes);
            // BlendAround has already set the frame, which this would overwrite.
            if (!around)
                SetFrame(location, FlipFirstAxis(axes));
            // With m at 0.75, a near plane going from 0.1 to 0.3 stands at 0.25.
            SetFrustum(m * mTarget->GetRMin() + k * mSource->GetRMin(), m * mTarget->GetRMax() + k * mSource->GetRMax(),
                       m * mTarget->GetUMin() + k * mSource->GetUMin(), m * mTarget->GetUMax() + k * mSource->GetUMax(),
                       m * mTarget->GetDMin() + k * mSource->GetDMin(), m * mTarget->GetDMax() + k * mSource->GetDMax());
        } else {
            SetFrame(mTarget->GetLocation(), mTarget->GetLocal().GetMatrix());
            SetFrustum(mTarget->GetRMin(), mTarget->GetRMax(), mTarget->GetUMin(), mTarget->GetUMax(),
                       mTarget->GetDMin(), mTarget->GetDMax());
            mEndTime = -1.0;
        }
    }
    PerspectiveCamera::Update(appTime);
}

void TransitionCameraQV::BlendAround(const Vector3f& p, float m)
{
    const float k = 1.0f - m;
    const Vector3f from = mSource->GetLocation() - p;
    const Vector3f to = mTarget->GetLocation() - p;
    // Around the racer's vertical: the bearing turns the shorter way, the
    // distance along the ground and the height above him blend.
    const float fromAngle = std::atan2(from.x, from.z);
    float turn = std::atan2(to.x, to.z) - fromAngle;
    constexpr float kPi = 3.14159265f;
    // Bearings of 3.0 and -3.0 differ by -6.0, which becomes about 0.28, so the camera crosses the
    // seam instead of going nearly all the way round.
    while (turn > kPi)
        turn -= 2.0f * kPi;
    while (turn <= -kPi)
        turn += 2.0f * kPi;
    const float angle = fromAngle + m * turn;
    const float radius = k * std::sqrt(from.x * from.x + from.z * from.z) + m * std::sqrt(to.x * to.x + to.z * to.z);
    Vector3f offset(std::sin(angle) * radius, k * from.y + m * to.y, std::cos(angle) * radius);
    // Never nearer than the camera it glides to: nearer, the body fills the view.
    const float least = to.Length();
    const float distance = offset.Length();
    // At the racer's height, with the source 2 away and the target 6, halfway gives 4, which is
    // scaled by 1.5 to 6. An offset of almost no length has no direction to scale, so it goes
    // straight up.
    if (distance < least)
        offset = distance > 1e-4f ? offset * (least / distance) : Vector3f(0.0f, least, 0.0f);
    const Vector3f location = p + offset;
    // Looking where both cameras look at the racer's distance, blended.
    const Vector3f fromLook = mSource->GetLocation() + mSource->GetWorldDirection() * from.Length();
    const Vector3f toLook = mTarget->GetLocation() + mTarget->GetWorldDirection() * to.Length();
    Vector3f direction = fromLook * k + toLook * m - location;
    // The negated comparison also catches a NaN length; the camera then looks at the racer.
    if (!(direction.Length() > 1e-4f))
        direction = p - location;
    direction.Normalize();
    Vector3f right = direction.Cross(Vector3f(0.0f, 1.0f, 0.0f));
    // Looking straight up or down leaves no cross product with the vertical, so a fixed right axis
    // is used.
    if (!(right.Length() > 1e-4f))
        right = Vector3f(1.0f, 0.0f, 0.0f);
    right.Normalize();
    Vector3f up = right.Cross(direction);
    up.Normalize();
    SetFrame(location, right, up, direction);
}

} // namespace Ro3
