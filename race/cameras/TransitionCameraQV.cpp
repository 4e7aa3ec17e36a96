#include "race/cameras/TransitionCameraQV.h"

#include "race/cameras/GameCameraRules.h"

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
    if (cosine < 0.0f) {
        to = -to;
        cosine = -cosine;
    }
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
        if (mEndTime != -1.0 && appTime <= mEndTime) {
            const float m = static_cast<float>(GameCameraRules::TransitionWeight(appTime, mEndTime, mDuration));
            const float k = 1.0f - m;
            const Vector3f location = mTarget->GetLocation() * m + mSource->GetLocation() * k;
            Quaternionf from;
            Quaternionf to;
            from.FromRotationMatrix(FlipFirstAxis(mSource->GetLocal().GetMatrix()));
            to.FromRotationMatrix(FlipFirstAxis(mTarget->GetLocal().GetMatrix()));
            Matrix3f axes;
            SlerpShorter(from, to, m).ToRotationMatrix(axes);
            SetFrame(location, FlipFirstAxis(axes));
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

} // namespace Ro3
