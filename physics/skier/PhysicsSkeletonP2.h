#pragma once
// Couples an animated bone hierarchy to the rigid-body world: one body per
// chosen bone, tied to its parent bone's body by a pose joint that pulls it
// towards the animated pose, and optionally by a limit joint that only bounds
// the relative rotation. As a constraint of the world the skeleton evaluates
// the animation at the physics time at the start of every step and moves the
// pose-joint targets, and writes the simulated pose into the drawn bones at
// the end. Animated mode: no gravity, no terrain, the stiffened inertia, pose
// joints on. Ragdoll mode: gravity, terrain, the real inertia, limit joints on.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "physics/ConstraintP2.h"
#include "scene/Node.h"

namespace Ro3 {

class ContactListenerP2;
class GeometricSchapeP2;
class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonBoneP2;
class SkeletonJointP2;

class PhysicsSkeletonP2 : public ConstraintP2 {
public:
    // Empty and enabled; the owner adds it to the world after linking.
    PhysicsSkeletonP2(PhysicsWorldP2* world, Node* sourceRoot, Node* targetRoot);
    // Deletes the bone and joint records; bodies and joints belong to the world.
    ~PhysicsSkeletonP2() override;

    // Builds the body of the named bone of the source hierarchy and its record.
    // The end bone (may be null or missing) gives the body's direction; a frame
    // override that is not all zero bytes replaces the computed frame. A bone
    // name that is not found builds nothing, is logged and gives null.
    SkeletonBoneP2* AddBone(const char* endBoneName, const char* boneName, const Vector3f& offset, float mass,
                            const Matrix3f& animatedInertia, const Matrix3f& ragdollInertia,
                            GeometricSchapeP2* shape, float friction, float staticFriction,
                            const float poseLimits[3], const float poseAxisForces[3], float poseDamping,
                            const Matrix3f& frameOverride);
    // Parents, collision exclusions and joint records; once, after the last bone.
    void Link();
    void SetRagdoll(bool ragdoll);
    void ExcludeCollisionsWith(RigidBodyP2* body);
    // Listener on every bone body, whose contact tag becomes 1.
    void AddContactListener(ContactListenerP2* listener);
    // Force mass × acceleration on every bone body.
    void ApplyAcceleration(const Vector3f& acceleration);
    // The rigid flag of the pose joints of attached bones.
    void SetPoseJointsSnap(bool snap);
    // Places every child body rigidly on its pose joint, parents first.
    void SnapToPose(SkeletonBoneP2* bone);
    // Pose-joint targets from the current source pose.
    void UpdatePoseTargets();
    // Each step's source pose (animated mode only) and written pose.
    void BeginStep() override;
    void EndStep() override;
    void ApplyForces(PhysicsWorldP2& world) override { (void)world; }
    void PrepareSolve(PhysicsWorldP2& world) override { (void)world; }
    bool CanDeactivate() const override { return false; }
    bool CanActivate() const override { return true; }

    // The pose of the source hierarchy into the target hierarchy, below the target root.
    void CopyPose(Node* source, Node* target);

    // The animation clock at the world's step count: the clock's origin plus
    // the steps taken. The origin is the world's start time unless the owner
    // set one: a rewind moves the world's start time (the race clock runs
    // on) but must not move the clips, or the run after it would read other
    // poses than the run first taken from that step.
    double GetClock() const;
    double GetClockOrigin() const;
    void SetClockOrigin(double origin);

    bool IsRagdoll() const { return mRagdoll; }
    bool GetPoseOutput() const { return mPoseOutput; }
    void SetPoseOutput(bool output) { mPoseOutput = output; }
    SkeletonBoneP2* GetRootBone() const { return mRootBone; }
    const Array<SkeletonBoneP2*>& GetBones() const { return mBones; }
    const Array<SkeletonJointP2*>& GetJoints() const { return mJoints; }
    PhysicsWorldP2* GetWorld() const { return mWorld; }
    Node* GetSourceRoot() const { return mSourceRoot.Get(); }
    Node* GetTargetRoot() const { return mTargetRoot.Get(); }

private:
    void BuildJoint(SkeletonBoneP2& child);
    // World transforms below the node from the local ones, scale ignored.
    static void PropagateSourcePose(Node& node);
    void WriteBonePose(SkeletonBoneP2& bone, const Matrix3f& accumulated);
    // The local rotations from the bone's parent node up to (without) the
    // parent record's bone, top first.
    static Matrix3f AccumulateLocalRotation(const Node& target, const SkeletonBoneP2& parent);

    bool mPoseOutput;
    bool mRagdoll;
    SkeletonBoneP2* mRootBone;
    Array<SkeletonBoneP2*> mBones;
    Array<SkeletonJointP2*> mJoints;
    PhysicsWorldP2* mWorld;
    Ptr<Node> mTargetRoot;
    Ptr<Node> mSourceRoot;
    // The source root's placement when the skeleton was made: its rest pose
    // in model space, which it takes at each step unless a clip poses it.
    Transform mSourceRootRest;
    bool mParallelReported;
    bool mClockOriginSet;
    double mClockOrigin;
};

} // namespace Ro3
