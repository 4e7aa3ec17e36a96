#include "physics/JointP2.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"

#include <cmath>

namespace Ro3 {

namespace {

// The cross-product matrix: Skew(r) · v = r × v.
Matrix3f Skew(const Vector3f& r)
{
    return Matrix3f(0.0f, -r.z, r.y, r.z, 0.0f, -r.x, -r.y, r.x, 0.0f);
}

Matrix3f Negated(const Matrix3f& m)
{
    Matrix3f result;
    for (int i = 0; i < 9; ++i)
        result.m[i] = -m.m[i];
    return result;
}

float RaisedLimit(float limit)
{
    return limit < JointP2::MINIMUM_LIMIT ? JointP2::MINIMUM_LIMIT : limit;
}

// The axis tips lie 5 mm apart at most before a spring pulls them together.
constexpr float kSpringSlack = 0.005f;
constexpr float kSpringSlackSquared = 0.000025f;
// Corrections are limited to this velocity change per pass.
constexpr float kLargestCorrection = 25.0f;

} // namespace

JointP2::JointP2()
    : mBodyA(nullptr), mBodyB(nullptr), mAnchorA(0, 0, 0), mAnchorB(0, 0, 0), mRigid(false), mMoveBodyA(true),
      mAxisForces{0.0f, 0.0f, 0.0f}, mDamping(0.0f), mCachedStep(-1)
{
    mFrameA.MakeIdentity();
    mFrameB.MakeIdentity();
    Initialize(MINIMUM_LIMIT, MINIMUM_LIMIT, MINIMUM_LIMIT);
}

JointP2::JointP2(const JointDescP2& description)
    : mBodyA(description.bodyA), mBodyB(description.bodyB), mAnchorA(description.anchorA),
      mAnchorB(description.anchorB), mFrameA(description.frameA), mFrameB(description.frameB), mRigid(false),
      mMoveBodyA(true),
      mAxisForces{description.axisForces[0], description.axisForces[1], description.axisForces[2]}, mDamping(0.0f),
      mCachedStep(-1)
{
    Initialize(description.limits[0], description.limits[1], description.limits[2]);
}

JointP2::JointP2(RigidBodyP2* bodyA, RigidBodyP2* bodyB, float limitX, float limitY, float limitZ, float axisForceX,
                 float axisForceY, float axisForceZ, bool moveBodyA)
    : mBodyA(bodyA), mBodyB(bodyB), mAnchorA(0, 0, 0), mAnchorB(0, 0, 0), mRigid(false), mMoveBodyA(moveBodyA),
      mAxisForces{axisForceX, axisForceY, axisForceZ}, mDamping(0.0f), mCachedStep(-1)
{
    mFrameA.MakeIdentity();
    mFrameB.MakeIdentity();
    Initialize(limitX, limitY, limitZ);
}

void JointP2::Initialize(float limitX, float limitY, float limitZ)
{
    mLimits[0] = RaisedLimit(limitX);
    mLimits[1] = RaisedLimit(limitY);
    mLimits[2] = RaisedLimit(limitZ);
    mLimits[3] = MINIMUM_LIMIT;
    for (int i = 0; i < 4; ++i) {
        mSquaredLimits[i] = mLimits[i] * mLimits[i];
        mLocalPointsA[i] = mLocalPointsB[i] = mOffsetsA[i] = mOffsetsB[i] = mSeparations[i] = Vector3f(0, 0, 0);
    }
}

bool JointP2::IsAMovable() const
{
    return mBodyA != nullptr && !mBodyA->mStatic && !mBodyA->mSleeping && mMoveBodyA;
}

bool JointP2::IsBMovable() const
{
    return mBodyB != nullptr && !mBodyB->mStatic && !mBodyB->mSleeping;
}

bool JointP2::CanDeactivate() const
{
    const bool aResting = mBodyA == nullptr || mBodyA->mSleeping || mBodyA->mStatic;
    const bool bResting = mBodyB == nullptr || mBodyB->mSleeping || mBodyB->mStatic;
    return aResting && bResting;
}

void JointP2::UpdateWorldPoints()
{
    for (int k = 0; k < 3; ++k) {
        mLocalPointsA[k] = mAnchorA + mFrameA.GetColumn(k);
        mLocalPointsB[k] = mAnchorB + mFrameB.GetColumn(k);
    }
    mLocalPointsA[3] = mAnchorA;
    mLocalPointsB[3] = mAnchorB;
    for (int i = 0; i < 4; ++i) {
        mSquaredLimits[i] = mLimits[i] * mLimits[i];
        const bool switchedOn = mLimits[i] != LIMIT_OFF || (i < 3 && mAxisForces[i] != 0.0f);
        if (!switchedOn)
            continue;
        mOffsetsA[i] = mBodyA->mOrientation * mLocalPointsA[i];
        mOffsetsB[i] = mBodyB->mOrientation * mLocalPointsB[i];
        mVelocityMatricesA[i] = Negated(Skew(mOffsetsA[i])) * mBodyA->mWorldInverseInertia;
        mVelocityMatricesB[i] = Negated(Skew(mOffsetsB[i])) * mBodyB->mWorldInverseInertia;
        mMassMatricesB[i] = mVelocityMatricesB[i] * Skew(mOffsetsB[i]);
        if (!mBodyA->mStatic && mMoveBodyA)
            mMassMatricesA[i] = mVelocityMatricesA[i] * Skew(mOffsetsA[i]);
        mSeparations[i] = (mBodyB->mPosition + mOffsetsB[i]) - (mBodyA->mPosition + mOffsetsA[i]);
    }
}

void JointP2::RefreshFor(const PhysicsWorldP2& world)
{
    const int64_t count = world.GetStepCount();
    if (mCachedStep == count)
        return;
    UpdateWorldPoints();
    mCachedStep = count;
}

Vector3f JointP2::PairVelocity(int32_t pair) const
{
    const Vector3f velocityB =
        mBodyB->mLinearMomentum * mBodyB->mInverseMass + mVelocityMatricesB[pair] * mBodyB->mAngularMomentum;
    const Vector3f velocityA =
        mBodyA->mLinearMomentum * mBodyA->mInverseMass + mVelocityMatricesA[pair] * mBodyA->mAngularMomentum;
    return velocityB - velocityA;
}

float JointP2::InverseMassAlong(int32_t pair, const Vector3f& h, bool aMovable, bool bMovable) const
{
    const float termA = aMovable ? h.Dot(mMassMatricesA[pair] * h) + mBodyA->mInverseMass : 0.0f;
    const float termB = bMovable ? h.Dot(mMassMatricesB[pair] * h) + mBodyB->mInverseMass : 0.0f;
    return termA + termB;
}

void JointP2::ApplyForces(PhysicsWorldP2& world)
{
    if (mRigid || mBodyA == nullptr || mBodyB == nullptr)
        return;
    RefreshFor(world);
    const float step = world.GetStep();
    const bool aMovable = IsAMovable();
    const bool bMovable = IsBMovable();
    // The repetitions read only momenta, which forces do not change: each adds
    // the same forces again. So each pair's force is worked out once and then
    // added four times, in the order the repetitions would add it.
    Vector3f forces[3];
    Vector3f torquesA[3];
    Vector3f torquesB[3];
    bool acting[3] = {false, false, false};
    for (int32_t i = 0; i < 3; ++i) {
        if (mAxisForces[i] == 0.0f)
            continue;
        const Vector3f velocity = PairVelocity(i);
        const Vector3f predicted = mSeparations[i] + velocity * step;
        const float squared = predicted.SquaredLength();
        if (squared <= kSpringSlackSquared)
            continue;
        const Vector3f target = predicted * (kSpringSlack / predicted.Length());
        Vector3f h = (target - predicted) / step - velocity;
        const float change = h.Normalize();
        if (!(change >= 0.001f) || !(aMovable || bMovable))
            continue;
        world.RaisePassMaximum(change);
        const float inverseMass = InverseMassAlong(i, h, aMovable, bMovable);
        const float quotient = change / inverseMass;
        forces[i] = h * (quotient < mAxisForces[i] ? quotient : mAxisForces[i]);
        if (aMovable)
            torquesA[i] = mOffsetsA[i].Cross(forces[i]);
        if (bMovable)
            torquesB[i] = mOffsetsB[i].Cross(forces[i]);
        acting[i] = true;
    }
    for (int repetition = 0; repetition < 4; ++repetition) {
        for (int32_t i = 0; i < 3; ++i) {
            if (!acting[i])
                continue;
            if (aMovable) {
                mBodyA->mTorque -= torquesA[i];
                mBodyA->AddForce(-forces[i]);
            }
            if (bMovable) {
                mBodyB->mTorque += torquesB[i];
                mBodyB->AddForce(forces[i]);
            }
        }
    }
    if (mDamping != 0.0f) {
        const Vector3f relative =
            mBodyA->mLinearMomentum * mBodyA->mInverseMass - mBodyB->mLinearMomentum * mBodyB->mInverseMass;
        const float weight = (1.0f / mBodyB->mMass + (mMoveBodyA ? 1.0f / mBodyA->mMass : 0.0f)) * step;
        // A weight of 0 gives the largest float in every component.
        const Vector3f force = (relative - relative * 0.6f) / weight;
        if (mMoveBodyA)
            mBodyA->AddForce(-force);
        mBodyB->AddForce(force);
    }
}

void JointP2::Solve(PhysicsWorldP2& world, int32_t iteration, int32_t mode)
{
    (void)iteration;
    (void)mode;
    if (mBodyA == nullptr || mBodyB == nullptr)
        return;
    RefreshFor(world);
    if (mRigid) {
        SolveRigid();
        return;
    }
    const float step = world.GetStep();
    for (int32_t i = 0; i < 4; ++i) {
        if (mLimits[i] == LIMIT_OFF)
            continue;
        const Vector3f velocity = PairVelocity(i);
        const Vector3f predicted = mSeparations[i] + velocity * step;
        const float squared = predicted.SquaredLength();
        const float length = predicted.Length();
        if (!(squared > mSquaredLimits[i] && length > 0.001f))
            continue;
        Vector3f h = (predicted * (mLimits[i] / length) - predicted) * world.GetInverseStep() - velocity;
        float change = h.Normalize();
        if (!(change >= 0.001f))
            continue;
        if (change > 0.1f) {
            if (mBodyA->mSleeping)
                world.WakeUp(mBodyA);
            if (mBodyB->mSleeping)
                world.WakeUp(mBodyB);
        }
        const bool aMovable = IsAMovable();
        const bool bMovable = IsBMovable();
        if (!aMovable && !bMovable)
            continue;
        if (change > kLargestCorrection)
            change = kLargestCorrection;
        world.RaisePassMaximum(change);
        const Vector3f impulse = h * (change / InverseMassAlong(i, h, aMovable, bMovable));
        if (aMovable)
            mBodyA->ApplyImpulse(-impulse, mOffsetsA[i]);
        if (bMovable)
            mBodyB->ApplyImpulse(impulse, mOffsetsB[i]);
    }
}

void JointP2::SolveRigid()
{
    RigidBodyP2& a = *mBodyA;
    RigidBodyP2& b = *mBodyB;
    const Matrix3f oldTranspose = b.mOrientationTranspose;
    b.mOrientation = a.mOrientation * mFrameA * mFrameB.Transpose();
    b.mPosition = (a.mOrientation * mAnchorA + a.mPosition) - b.mOrientation * mAnchorB;
    const Vector3f angularVelocity = a.mWorldInverseInertia * a.mAngularMomentum;
    b.mLinearMomentum =
        (a.mLinearMomentum * a.mInverseMass + angularVelocity.Cross(b.mPosition - a.mPosition)) * b.mMass;
    b.mAngularMomentum = (b.mOrientation * b.mBodyInertia * oldTranspose) * angularVelocity;
}

} // namespace Ro3
