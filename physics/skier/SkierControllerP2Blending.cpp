// The skier's animation blending: the blend parameters the controller derives
// from the motion every step, the grid of base animations they weigh, and the
// one-shot animations (start sequence, gate reaction, finish) played over it.
#include "physics/skier/SkierControllerP2.h"

#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "scene/animation/Animation.h"
#include "scene/animation/Mixer.h"

#include <cmath>

namespace Ro3 {

namespace {

// A NaN fails both comparisons and comes back unchanged, so a clamped value may still be NaN;
// SetBlendGrid has its own check for that.
float BlendClamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

} // namespace

// Runs once per world step: the lean and lateral filters move by a fixed fraction per call
// whatever the step length, so a second call in one step would change the motion's look. The
// parameters are kept in fields between steps, and SetBlendGrid gets them only after the final
// clamps. mTurn is merely limited here, not computed.
void SkierControllerP2::UpdateBlendParameters()
{
    const float dt = mWorld->GetStep();
    const float pi = Mathf::PI;
    const RigidBodyP2& body = *mMainBody;
    const Vector3f localX = body.mOrientation.GetColumn(0);
    const Vector3f localY = body.mOrientation.GetColumn(1);

    // Lean: the body's tilt against the apparent gravity, both about the horizontal side axis.
    Vector3f apparentUp(mFilteredAcceleration.x, 9.81f, mFilteredAcceleration.z);
    apparentUp.Normalize();
    Vector3f side(localX.x, 0.0f, localX.z);
    side.Normalize();
    // Both tilts are angles above the side axis, so pi/2 means upright and smaller values mean
    // tilting toward local X.
    const float bodyTilt = std::atan2(localY.y, side.Dot(localY));
    const float accelerationTilt = std::atan2(apparentUp.y, side.Dot(apparentUp));
    // Only 30% of the apparent gravity's tilt is asked of the body: an acceleration tilt of 60
    // degrees gives 90 - 30 * 0.3 = 81 degrees. The limits are 36 and 144 degrees.
    const float target = BlendClamp(pi / 2.0f + (accelerationTilt - pi / 2.0f) * 0.3f, 0.2f * pi, 0.8f * pi);
    mFilteredLeanTarget = 0.94f * mFilteredLeanTarget + 0.06f * target;
    // 0.5 means the body already has the wanted tilt; 45 degrees of difference either way reaches
    // 0 or 1. A filtered target of 81 degrees with an upright body gives -9 / 45 * 0.5 + 0.5 =
    // 0.4.
    mLean = BlendClamp((mFilteredLeanTarget - bodyTilt) / (pi / 4.0f) * 0.5f + 0.5f, 0.0f, 1.0f);

    mLateral = BlendClamp(0.97f * mLateral + 0.03f * std::fabs(mSmoothedGrip), 0.5f, 1.0f);

    // The crouch before a jump and the stretch into it.
    if (mJumpTimer > 0.0f) {
        // The stance falls by 1 per second while the timer is between 0.33 and 1, and rises three
        // times as fast at 0.33 or less. A timer of 1 or more leaves it alone.
        if (mJumpTimer <= 0.33f)
            mStance += 3.0f * dt;
        else if (mJumpTimer < 1.0f)
            mStance -= dt;
    }

    // mAir needs a quarter of a second on the ground to go from 1 to 0, and half a second in the
    // air to go from 0 to 1.
    if (mGroundContact) {
        mStanceBlend = GetStanceBlend();
        mAir -= 4.0f * dt;
    } else {
        const Landing landing = PredictLanding();
        mAir += dt;
        mAir += dt;
        // With a hard enough landing less than 1.2 s away, the blend starts from at least 0.5 and
        // grows from its own last value instead of following mStance.
        if (landing.found && landing.time < 1.2f && !landing.slow) {
            mStanceBlend += 0.8f * dt;
            if (mStanceBlend < 0.5f)
                mStanceBlend = 0.5f;
        } else {
            mStanceBlend = GetStanceBlend();
        }
    }

    if (mStanceBlend > mStanceBlendUpper)
        mStanceBlend = mStanceBlendUpper;
    if (mStanceBlend < 0.0f)
        mStanceBlend = 0.0f;
    // This floor comes after the upper limit and therefore wins if mStanceBlendUpper is below 0.1.
    if (mStanceBlend < 0.1f)
        mStanceBlend = 0.1f;
    mLean = BlendClamp(mLean, 0.0f, 1.0f);
    mLateral = BlendClamp(mLateral, 0.5f, 1.0f);
    mTurn = BlendClamp(mTurn, 0.0f, 0.7f);
    mAir = BlendClamp(mAir, 0.0f, 1.0f);
    SetBlendGrid(mLean, mStanceBlend, mLateral, mTurn, mAir);
}

float SkierControllerP2::GetStanceBlend() const
{
    if (mStance < 0.5f) {
        const float u = 1.0f - 2.0f * mStance;
        return mStanceBlendMiddle * (1.0f - u * u);
    }
    const float u = 2.0f * (mStance - 0.5f);
    return (1.0f - u) * mStanceBlendMiddle + u * mStanceBlendUpper;
}

// Extends the current velocity in a straight line, without gravity, to the plane through the
// ground point below the body. At 2 m above flat ground and falling at 4 m/s, approach is -4 and
// the time 0.5 s.
SkierControllerP2::Landing SkierControllerP2::PredictLanding() const
{
    Landing landing{false, 0.0f, false};
    const RigidBodyP2& body = *mMainBody;
    Vector3f normal;
    const float ground = GroundHeight(body.mPosition, normal, false);
    const Vector3f velocity = body.mLinearMomentum * body.mInverseMass;
    const float approach = normal.Dot(velocity);
    // Motion nearly parallel to the ground would divide by almost zero, so it counts as no
    // landing.
    if (std::fabs(approach) < 0.0001f)
        return landing;
    const Vector3f below(body.mPosition.x, ground, body.mPosition.z);
    const float time = -normal.Dot(body.mPosition - below) / approach;
    // A negative time means the body is moving away from the plane.
    if (time < 0.0f)
        return landing;
    landing.found = true;
    landing.time = time;
    landing.slow = std::fabs(approach) < 3.0f;
    return landing;
}

// Spreads the pose over neighbouring grid animations by linear interpolation on each axis. The
// ground grid has 3 lean, 3 stance, 2 lateral and 2 turn positions, 36 in all; the air grid has 3
// by 3. With air between 0 and 1, which the caller must ensure, the weights add up to mBaseWeight,
// leaving the rest to a one-shot animation.
void SkierControllerP2::SetBlendGrid(float lean, float stanceBlend, float lateral, float turn, float air)
{
    Mixer* mixer = GetMixer();
    if (mixer == nullptr)
        return;
    // Grid coordinates become animation indices: one that is not a number, or
    // below the grid, takes the first position rather than an undefined one.
    float ga = 2.0f * lean;
    float gb = 2.0f * stanceBlend;
    float gc = lateral;
    float gd = turn;
    for (float* coordinate : {&ga, &gb, &gc, &gd})
        if (!(*coordinate >= 0.0f))
            *coordinate = 0.0f;
    // Staying just under the last position keeps ia + 1 inside the grid; the same holds for the
    // other axes.
    if (ga >= 2.0f)
        ga = 1.999f;
    if (gb >= 2.0f)
        gb = 1.999f;
    if (gc >= 1.0f)
        gc = 0.999f;
    if (gd >= 1.0f)
        gd = 0.9999f;
    const int32_t ia = static_cast<int32_t>(ga);
    const int32_t ib = static_cast<int32_t>(gb);
    const int32_t ic = static_cast<int32_t>(gc);
    const int32_t id = static_cast<int32_t>(gd);
    // The weight of the lower neighbour: lean 0.6 gives ga 1.2 and ia 1, so position 1 gets 0.8
    // and position 2 gets 0.2.
    const float leanWeights[2] = {static_cast<float>(ia) + 1.0f - ga, 0.0f};
    const float stanceWeights[2] = {static_cast<float>(ib) + 1.0f - gb, 0.0f};
    const float lateralWeights[2] = {static_cast<float>(ic) + 1.0f - gc, 0.0f};
    const float turnWeights[2] = {static_cast<float>(id) + 1.0f - gd, 0.0f};
    const float wa[2] = {leanWeights[0], 1.0f - leanWeights[0]};
    const float wb[2] = {stanceWeights[0], 1.0f - stanceWeights[0]};
    const float wc[2] = {lateralWeights[0], 1.0f - lateralWeights[0]};
    const float wd[2] = {turnWeights[0], 1.0f - turnWeights[0]};

    // The cells used last step may not be among those set below, so their old weights must be
    // cleared first.
    for (int32_t i = 0; i < mAnimationIndices[BASE_COUNT]; ++i)
        mixer->SetAnimationWeight(i, 0.0f);
    for (int32_t a = 0; a < 2; ++a)
        for (int32_t b = 0; b < 2; ++b)
            for (int32_t d = 0; d < 2; ++d)
                for (int32_t c = 0; c < 2; ++c) {
                    const float weight = wa[a] * wb[b] * wd[d] * wc[c] * (1.0f - air) * mBaseWeight;
                    // Turn varies fastest, then lateral, stance and lean, so the highest index is
                    // 1 + 2 + 8 + 24 = 35.
                    mixer->SetAnimationWeight((id + d) + 2 * (ic + c) + 4 * (ib + b) + 12 * (ia + a), weight);
                }
    const int32_t airBase = mAnimationIndices[AIR_GRID_BASE];
    for (int32_t a = 0; a < 2; ++a)
        for (int32_t b = 0; b < 2; ++b)
            mixer->SetAnimationWeight(airBase + 3 * (ib + b) + (ia + a), wa[a] * wb[b] * air * mBaseWeight);
}

void SkierControllerP2::PlayStartAnimation(float startTime)
{
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(mAnimationIndices[START_SEQUENCE_BASE], false, 1.0f, startTime, 1.0f, 0.8f, true);
}

void SkierControllerP2::PlayReadyAnimation(float startTime)
{
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(mAnimationIndices[READY_ANIMATION], false, 0.0f, startTime, 1.0f, 0.0f, true);
}

// Crossfades from the start sequence (0) to the ready animation (1). The weight is not clamped
// here.
void SkierControllerP2::SetBlendWeight(float weight)
{
    if (Mixer* mixer = GetMixer()) {
        mixer->SetAnimationWeight(mAnimationIndices[READY_ANIMATION], weight);
        mixer->SetAnimationWeight(mAnimationIndices[START_SEQUENCE_BASE], 1.0f - weight);
    }
}

// The index goes to the mixer as it is, not through mAnimationIndices. The main body is disabled
// even when there is no mixer.
void SkierControllerP2::PlayPushOffAnimation(int32_t index, float offset)
{
    mMainBody->mDisabled = true;
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(index, false, 1.0f, 0.0f, 1.0f, offset, true);
}

void SkierControllerP2::SnapToAnimation()
{
    mAnchor->UpdateAnchors();
    // The rigid solve needs a second body, so it is skipped while the anchor has none.
    if (mAnchor->mBodyB != nullptr)
        mAnchor->SolveRigid();
    mSkeleton->UpdatePoseTargets();
    mSkeleton->SnapToPose(mSkeleton->GetRootBone());
    mSkeleton->EndStep();
}

void SkierControllerP2::PlayGateAnimation()
{
    Mixer* mixer = GetMixer();
    const int32_t gate = mAnimationIndices[GATE_ANIMATION];
    mBaseWeight = 1.0f;
    mGateAnimationWeight = 0.0f;
    mGateAnimationTime = 0.0f;
    const Animation* animation = mixer != nullptr ? mixer->GetAnimation(gate) : nullptr;
    // Without a mixer or animation the length is 0, so the playing state ends on its first update.
    mGateAnimationLength = animation != nullptr ? static_cast<float>(animation->GetDuration()) : 0.0f;
    mGateAnimationState = GATE_FADE_IN;
    mGateAnimationVariant = 0;
    if (mixer != nullptr)
        mixer->PlayAnimation(gate, false, 0.0f, 0.0f, 1.0f, 0.0f, false);
}

// Advances the gate reaction by one step and gives the base animations the complementary weight.
// That share reaches the mixer only through SetBlendGrid.
void SkierControllerP2::UpdateGateAnimation()
{
    const float dt = mWorld->GetStep();
    Mixer* mixer = GetMixer();
    const int32_t index = mAnimationIndices[GATE_ANIMATION] + mGateAnimationVariant;
    switch (mGateAnimationState) {
    case GATE_FADE_IN: {
        // Full weight after a quarter of a second. The time keeps running into the playing state,
        // so the fade-in counts as part of the animation's length.
        const float w = mGateAnimationTime * 4.0f;
        mGateAnimationWeight = w;
        mBaseWeight = 1.0f - w;
        if (w >= 1.0f) {
            mGateAnimationWeight = 1.0f;
            mGateAnimationState = GATE_PLAYING;
            mBaseWeight = 0.0f;
        }
        if (mixer != nullptr)
            mixer->SetAnimationWeight(index, mGateAnimationWeight);
        mGateAnimationTime += dt;
        break;
    }
    case GATE_PLAYING:
        mGateAnimationTime += dt;
        if (mGateAnimationLength <= mGateAnimationTime) {
            mGateAnimationState = GATE_FADE_OUT;
            mGateFadeTime = 0.0f;
        }
        break;
    case GATE_FADE_OUT:
        // Fades out over half a second: at 0.25 s gate and base both have weight 0.5.
        if (mGateFadeTime < 0.5f) {
            const float d = 1.0f - 2.0f * mGateFadeTime;
            mGateAnimationWeight = d;
            mBaseWeight = 1.0f - d;
            if (mixer != nullptr)
                mixer->SetAnimationWeight(index, d);
            mGateFadeTime += dt;
        } else {
            mBaseWeight = 1.0f;
            mGateAnimationWeight = 0.0f;
            if (mixer != nullptr)
                mixer->StopAnimation(index);
            mGateAnimationState = GATE_IDLE;
        }
        break;
    // When idle, mBaseWeight is left untouched, so the finish animation can drive it.
    default:
        break;
    }
}

// Fades the finish animation in over a quarter of a second and then holds it. Once it stops
// playing, the base animations return to full weight at once, without a fade.
void SkierControllerP2::UpdateFinishAnimation()
{
    if (!mFinishFade)
        return;
    const float w = mFinishFadeTime < 0.25f ? mFinishFadeTime * 4.0f : 1.0f;
    Mixer* mixer = GetMixer();
    if (mixer != nullptr && mixer->IsAnimationPlaying(mFinishAnimation)) {
        mFinishFadeTime += mWorld->GetStep();
        mBaseWeight = 1.0f - w;
        mixer->SetAnimationWeight(mFinishAnimation, w);
    } else {
        mBaseWeight = 1.0f;
    }
}

} // namespace Ro3
