#pragma once
// One bone of a physics skeleton: the rigid body built for a bone of the
// animated hierarchy, the bone's pose at build time in world and in body
// coordinates, the settings of the joints that tie it to its parent, and an
// optional model node (a ski, a pole) that leaves the drawn model while the
// bone is detached and flies free.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"
#include "scene/Spatial.h"

namespace Ro3 {

class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonJointP2;

class SkeletonBoneP2 {
public:
    SkeletonBoneP2();
    SkeletonBoneP2(const SkeletonBoneP2&) = delete;
    SkeletonBoneP2& operator=(const SkeletonBoneP2&) = delete;

    // Only with an own node and own parent while attached: the own node leaves
    // its parent, the bone stops receiving the pose and its pose joint is
    // deactivated, so its body flies free.
    void Detach(PhysicsWorldP2& world);
    // Only with an own node and own parent while detached: the node goes back
    // under its parent (its world data computed by the scene graph again) and
    // the pose joint is activated.
    void Attach(PhysicsWorldP2& world);

    Ptr<Spatial> mOwnNode;
    Ptr<Node> mOwnParent;
    Ptr<Node> mSourceBone;
    // May be null: the far end of the body.
    Ptr<Node> mEndBone;
    // May be null: the node of the drawn hierarchy that takes this bone's pose.
    Ptr<Node> mTargetBone;
    // Owned by the world.
    RigidBodyP2* mBody;
    // World values at build time.
    Vector3f mBoneOrigin;
    Vector3f mBodyCentre;
    Matrix3f mBodyFrame;
    Matrix3f mBoneRotation;
    // The bone origin and rotation in body coordinates.
    Vector3f mOriginInBody;
    Matrix3f mRotationInBody;
    Matrix3f mAnimatedInertia;
    Matrix3f mRagdollInertia;
    float mPoseLimits[3];
    float mPoseAxisForces[3];
    bool mPoseMoveFirst;
    // The pose joint's rigid flag when it is built.
    bool mPoseRigid;
    float mPoseDamping;
    // Set by linking; null for the root.
    SkeletonBoneP2* mParent;
    SkeletonJointP2* mJoint;
    Array<SkeletonBoneP2*> mChildren;
    bool mAttached;
    // Linking also builds a limit joint from the fields below.
    bool mLimitsWanted;
    Vector3f mLimitAxis;
    float mLimitValueA;
    float mLimitValueB;
    // Degrees.
    float mSwingUpper;
    float mSwingLower;
    float mTwist;
    float mLimitDamping;
};

} // namespace Ro3
