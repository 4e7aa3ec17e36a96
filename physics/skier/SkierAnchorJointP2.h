#pragma once
// Ties the root body of the skier's physics skeleton to the main body that
// slides on the terrain, at the model point 0.1 above the origin (or, while
// the finish run-out follows the animated skis, at the lower ski's height),
// and carries two more joints that hold the ski bodies under the feet. Every
// time its forces are applied it first moves those anchors to the current
// animated pose.
#include "core/math/MathTypes.h"
#include "physics/JointP2.h"

namespace Ro3 {

class PhysicsWorldP2;
class RigidBodyP2;
class SkeletonBoneP2;

class SkierAnchorJointP2 : public JointP2 {
public:
    // Builds the anchor on the bones' build-time pose and adds the two ski
    // joints to the world; the owner adds this joint itself. A missing ski
    // bone gets no ski joint.
    SkierAnchorJointP2(RigidBodyP2* mainBody, SkeletonBoneP2* rootBone, PhysicsWorldP2* world,
                       SkeletonBoneP2* firstSkiBone, SkeletonBoneP2* secondSkiBone);

    // The anchors first, then the joint's own forces.
    void ApplyForces(PhysicsWorldP2& world) override;

    // Ski joints and the root body's anchor from the current animated pose.
    void UpdateAnchors();
    // Takes the active ski joints out of the world's active list.
    void DeactivateSkiJoints();

    bool GetFollowAnimationHeight() const { return mFollowAnimationHeight; }
    void SetFollowAnimationHeight(bool follow) { mFollowAnimationHeight = follow; }
    JointP2* GetFirstSkiJoint() const { return mFirstSkiJoint; }
    JointP2* GetSecondSkiJoint() const { return mSecondSkiJoint; }

    // The fixed anchor height above the model origin.
    static constexpr float ANCHOR_HEIGHT = 0.1f;

private:
    JointP2* BuildSkiJoint(SkeletonBoneP2* ski);
    // The root body's side for the model point (0, height, 0).
    void PlaceRootSide(float height);

    bool mFollowAnimationHeight;
    SkeletonBoneP2* mFirstSkiBone;
    SkeletonBoneP2* mSecondSkiBone;
    SkeletonBoneP2* mRootBone;
    RigidBodyP2* mMainBody;
    PhysicsWorldP2* mWorld;
    JointP2* mFirstSkiJoint;
    JointP2* mSecondSkiJoint;
};

} // namespace Ro3
