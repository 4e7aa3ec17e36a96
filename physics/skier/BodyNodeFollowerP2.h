#pragma once
// Carries a scene node on a rigid body after every step of the world it
// listens to: a lost ski or pole is drawn where its free body flies. The node's
// pose relative to the body is taken when the follower is built.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "physics/StepListenerP2.h"
#include "scene/SphereBV.h"

namespace Ro3 {

class RigidBodyP2;
class Spatial;

class BodyNodeFollowerP2 : public StepListenerP2 {
public:
    // Refreshes the node's bound and its ancestors', then keeps the node's
    // world pose in the body's coordinates. Neither is owned.
    BodyNodeFollowerP2(Spatial* node, RigidBodyP2* body);

    void PreStep(double time) override { (void)time; }
    // Sets the node's world pose from the body's and a sphere of radius 3
    // around it as its bound, both marked as set directly.
    void PostStep(double time) override;
    // Hands the node's world pose and bound back to the scene graph.
    void Release() override;

    Spatial* GetNode() const { return mNode; }
    RigidBodyP2* GetBody() const { return mBody; }

    static constexpr float BOUND_RADIUS = 3.0f;

private:
    Spatial* mNode;
    Matrix3f mRelativeRotation;
    Vector3f mRelativeOffset;
    RigidBodyP2* mBody;
    // One bound for every step.
    Ptr<SphereBV> mBound;
};

} // namespace Ro3
