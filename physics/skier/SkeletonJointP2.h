#pragma once
// The link between a bone of a physics skeleton and its parent bone: the pose
// joint that pulls the child body towards the animated pose, the optional
// limit joint that only bounds the relative rotation (used as a ragdoll), and
// the child's pose relative to the parent's source bone. Both joints belong to
// the world; the record only points at them.
#include "core/math/MathTypes.h"

namespace Ro3 {

class JointP2;
class SkeletonBoneP2;

class SkeletonJointP2 {
public:
    SkeletonJointP2()
        : mLimitJoint(nullptr), mPoseJoint(nullptr), mParentBone(nullptr), mChildBone(nullptr),
          mRelativePosition(0.0f, 0.0f, 0.0f)
    {
        mRelativeRotation.MakeIdentity();
    }
    SkeletonJointP2(const SkeletonJointP2&) = delete;
    SkeletonJointP2& operator=(const SkeletonJointP2&) = delete;

    // Null when the child bone wants no limits.
    JointP2* mLimitJoint;
    JointP2* mPoseJoint;
    SkeletonBoneP2* mParentBone;
    SkeletonBoneP2* mChildBone;
    // The child bone's origin and rotation in the parent source bone's frame.
    Vector3f mRelativePosition;
    Matrix3f mRelativeRotation;
};

} // namespace Ro3
