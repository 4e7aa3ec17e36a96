/*
 * Sets up a skeleton bone with neutral values and moves its optional model node, together with its
 * pose joint, between attached and free. The mAttached flag guards both directions, so a repeated
 * call does nothing. It starts false, so Detach has no effect until the bone has been marked as
 * attached.
 */
#include "physics/skier/SkeletonBoneP2.h"

#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/skier/SkeletonJointP2.h"

namespace Ro3 {

SkeletonBoneP2::SkeletonBoneP2()
    : mBody(nullptr), mBoneOrigin(0.0f, 0.0f, 0.0f), mBodyCentre(0.0f, 0.0f, 0.0f), mOriginInBody(0.0f, 0.0f, 0.0f),
      mPoseLimits{0.0f, 0.0f, 0.0f}, mPoseAxisForces{0.0f, 0.0f, 0.0f}, mPoseMoveFirst(false), mPoseRigid(false),
      mPoseDamping(0.0f), mParent(nullptr), mJoint(nullptr), mChildren(0, 2), mAttached(false), mLimitsWanted(false),
      mLimitAxis(1.0f, 0.0f, 0.0f), mLimitValueA(0.0f), mLimitValueB(0.0f), mSwingUpper(90.0f), mSwingLower(-90.0f),
      mTwist(10.0f), mLimitDamping(0.0f)
{
    mBodyFrame.MakeIdentity();
    mBoneRotation.MakeIdentity();
    mRotationInBody.MakeIdentity();
    mAnimatedInertia.MakeIdentity();
    mRagdollInertia.MakeIdentity();
}

void SkeletonBoneP2::Detach(PhysicsWorldP2& world)
{
    if (!mOwnNode || !mOwnParent || !mAttached)
        return;
    mOwnParent->DetachChild(mOwnNode.Get());
    mAttached = false;
    // A bone that was never linked to a parent has no joint; its node still leaves.
    if (mJoint != nullptr && mJoint->mPoseJoint != nullptr)
        world.DeactivateConstraint(mJoint->mPoseJoint);
}

void SkeletonBoneP2::Attach(PhysicsWorldP2& world)
{
    if (!mOwnNode || !mOwnParent || mAttached)
        return;
    // The node may have moved while it was away, so its old world transform and bound must not be
    // reused under the parent.
    mOwnNode->SetWorldIsCurrent(false);
    mOwnNode->SetWorldBoundIsCurrent(false);
    mOwnParent->AttachChild(mOwnNode.Get());
    mAttached = true;
    if (mJoint != nullptr && mJoint->mPoseJoint != nullptr)
        world.ActivateConstraint(mJoint->mPoseJoint);
}

} // namespace Ro3
