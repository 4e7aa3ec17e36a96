/*
 * Computes the joint frames that tie the skeleton's root body and the two ski bodies to the main
 * body. The constructor derives both sides of the root anchor from the build-time pose and creates
 * the ski joints; after that, each ApplyForces refreshes the anchors before the base joint acts.
 * For the skis the main body's side moves with the animation, while for the root only the root
 * body's side does. The source bones' world transforms are used as main body coordinates, so the
 * animated hierarchy has to be posed in model space.
 */
#include "physics/skier/SkierAnchorJointP2.h"

#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/SkeletonBoneP2.h"

#include <cmath>

namespace Ro3 {

SkierAnchorJointP2::SkierAnchorJointP2(RigidBodyP2* mainBody, SkeletonBoneP2* rootBone, PhysicsWorldP2* world,
                                       SkeletonBoneP2* firstSkiBone, SkeletonBoneP2* secondSkiBone)
    : mFollowAnimationHeight(false), mFirstSkiBone(firstSkiBone), mSecondSkiBone(secondSkiBone), mRootBone(rootBone),
      mMainBody(mainBody), mWorld(world), mFirstSkiJoint(nullptr), mSecondSkiJoint(nullptr)
{
    mBodyA = mainBody;
    mBodyB = rootBone != nullptr ? rootBone->mBody : nullptr;
    mDamping = 0.0f;
    mMoveBodyA = false;
    // The anchor only pulls with its axis springs.
    for (int i = 0; i < 4; ++i) {
        mLimits[i] = LIMIT_OFF;
        mSquaredLimits[i] = mLimits[i] * mLimits[i];
    }
    if (mainBody != nullptr && rootBone != nullptr) {
        PlaceRootSide(ANCHOR_HEIGHT);
        const Matrix3f mainTranspose = mainBody->mOrientation.Transpose();
        // The root's side is carried to world space through the body's build-time frame and then
        // into main body coordinates, so both sides coincide at build time.
        mFrameA = mainTranspose * (rootBone->mBodyFrame * mFrameB);
        mAnchorA = mainTranspose * (rootBone->mBodyFrame * mAnchorB + rootBone->mBodyCentre - mainBody->mPosition);
    }
    mFirstSkiJoint = BuildSkiJoint(firstSkiBone);
    mSecondSkiJoint = BuildSkiJoint(secondSkiBone);
}

JointP2* SkierAnchorJointP2::BuildSkiJoint(SkeletonBoneP2* ski)
{
    if (ski == nullptr || mMainBody == nullptr || mWorld == nullptr)
        return nullptr;
    JointP2* joint = new JointP2(mMainBody, ski->mBody, 0.05f, LIMIT_OFF, 0.01f, 0.0f, 0.0f, 0.0f, false);
    joint->mLimits[3] = 0.01f;
    joint->mAnchorA = ski->mSourceBone->GetWorld().GetTranslate();
    mWorld->AddConstraint(joint);
    return joint;
}

void SkierAnchorJointP2::PlaceRootSide(float height)
{
    const Transform& root = mRootBone->mSourceBone->GetWorld();
    const Matrix3f rootTranspose = root.GetMatrix().Transpose();
    // Goes from model to bone to body coordinates. With an unrotated root bone at (0, 1, 0) and
    // height 0.1, the point lies at (0, -0.9, 0) from the bone origin before it is turned into the
    // body.
    mFrameB = mRootBone->mRotationInBody * rootTranspose;
    mAnchorB = mRootBone->mRotationInBody * (rootTranspose * (Vector3f(0.0f, height, 0.0f) - root.GetTranslate())) +
               mRootBone->mOriginInBody;
}

void SkierAnchorJointP2::UpdateAnchors()
{
    float firstLift = 0.0f;
    float secondLift = 0.0f;
    // Element (1, 2) is the vertical part of the bone's z axis: a value of 0.5 gives a lift of
    // 0.02, a level ski 0.
    if (mFirstSkiBone != nullptr)
        firstLift = std::fabs(0.04f * mFirstSkiBone->mSourceBone->GetWorld().GetMatrix()(1, 2));
    if (mSecondSkiBone != nullptr)
        secondLift = std::fabs(0.04f * mSecondSkiBone->mSourceBone->GetWorld().GetMatrix()(1, 2));
    // Both skis take the first ski's tilt.
    const float skiHeight = firstLift - 0.01f;
    Matrix3f identity;
    identity.MakeIdentity();
    const SkeletonBoneP2* skis[2] = {mFirstSkiBone, mSecondSkiBone};
    JointP2* joints[2] = {mFirstSkiJoint, mSecondSkiJoint};
    for (int i = 0; i < 2; ++i) {
        if (skis[i] == nullptr || joints[i] == nullptr)
            continue;
        const Transform& bone = skis[i]->mSourceBone->GetWorld();
        // Only x and z follow the animated foot; the height comes from the tilt, so a foot lifted
        // by the animation does not raise this anchor.
        joints[i]->mAnchorA = Vector3f(bone.GetTranslate().x, skiHeight, bone.GetTranslate().z);
        joints[i]->mFrameA = bone.GetMatrix() * skis[i]->mRotationInBody.Transpose();
        joints[i]->mAnchorB = Vector3f(0.0f, 0.0f, 0.0f);
        joints[i]->mFrameB = identity;
    }
    float height = ANCHOR_HEIGHT;
    if (mFollowAnimationHeight && mFirstSkiBone != nullptr && mSecondSkiBone != nullptr) {
        // The lower ski decides: heights 0.30 and 0.25 with lifts 0.02 and 0.01 give 0.28 and
        // 0.24, so 0.24 is used.
        const float first = mFirstSkiBone->mSourceBone->GetWorld().GetTranslate().y - firstLift;
        const float second = mSecondSkiBone->mSourceBone->GetWorld().GetTranslate().y - secondLift;
        height = first < second ? first : second;
    }
    if (mRootBone != nullptr)
        PlaceRootSide(height);
}

void SkierAnchorJointP2::ApplyForces(PhysicsWorldP2& world)
{
    UpdateAnchors();
    JointP2::ApplyForces(world);
}

void SkierAnchorJointP2::DeactivateSkiJoints()
{
    if (mWorld == nullptr)
        return;
    if (mFirstSkiJoint != nullptr)
        mWorld->DeactivateConstraint(mFirstSkiJoint);
    if (mSecondSkiJoint != nullptr)
        mWorld->DeactivateConstraint(mSecondSkiJoint);
}

} // namespace Ro3
