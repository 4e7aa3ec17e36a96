/*
 * Checks that a scene node is carried by a rigid body, keeping the pose it had relative to that
 * body at the start. Each PostStep, called directly or by the world for a registered listener,
 * writes the node's world transform and bound and marks both as current. Because of those marks
 * the scene graph's own update passes the node by. Removing the listener clears them and gives the
 * node back to its parent.
 */
#include "physics/skier/BodyNodeFollowerP2.h"

#include "physics/BoxShapeP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "scene/Node.h"
#include "scene/SphereBV.h"
#include "SkeletonTestModel.h"

#include <gtest/gtest.h>

namespace BodyNodeFollowerP2TestLocal {

using namespace Ro3;
using Ro3Test::RotationAbout;

// A tolerance of 0 asks for equal components.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// A model root turned and moved, a ski node below it, and a free body where the ski is.
struct FollowerFixture {
    // The graph is updated once here so that the ski has a world transform before a follower is
    // made from it. The body's position and rotation differ from the ski's, so a follower that
    // merely copied the body's pose would fail.
    FollowerFixture() : world(0.01f, 0.0f, -5.41f, 0.0f), shape(0.1f, 0.1f, 0.1f), model(new Node()), ski(new Node())
    {
        model->GetLocal().SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
        model->GetLocal().SetRotate(RotationAbout(Vector3f(0, 1, 0), 0.4f));
        ski->GetLocal().SetTranslate(Vector3f(0.2f, 0.0f, 0.5f));
        model->AttachChild(ski);
        model->UpdateGS(0.0, true);
        Matrix3f identity;
        identity.MakeIdentity();
        body = new RigidBodyP2(&shape, identity, 1.0f, Vector3f(1.1f, 2.2f, 3.3f),
                               RotationAbout(Vector3f(1, 0, 0), 0.3f), false, 1);
        world.AddBody(body);
    }

    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    Ptr<Node> model;
    Ptr<Node> ski;
    RigidBodyP2* body;
};

TEST(BodyNodeFollowerP2, NodeKeepsItsPoseOnTheBodyAndASphereOfRadiusThree)
{
    FollowerFixture f;
    const Vector3f startTranslation = f.ski->GetWorld().GetTranslate();
    BodyNodeFollowerP2 follower(f.ski.Get(), f.body);
    // Where the body stands, the node stands as before.
    follower.PostStep(0.0);
    ExpectNear(startTranslation, f.ski->GetWorld().GetTranslate(), 1e-5f);

    f.body->mPosition = Vector3f(-4.0f, 1.0f, 0.0f);
    // Multiplied from the left, so the extra turn is about the world's z axis and not the body's
    // own.
    f.body->mOrientation = RotationAbout(Vector3f(0, 0, 1), 1.0f) * f.body->mOrientation;
    follower.PostStep(0.01);
    // The ski has no rotation of its own, so its world rotation is the model's 0.4 about y. Taking
    // the body's first rotation out of it gives the rotation in the body's frame, which the new
    // orientation then carries along.
    const Matrix3f relative = RotationAbout(Vector3f(1, 0, 0), 0.3f).Transpose() * RotationAbout(Vector3f(0, 1, 0), 0.4f);
    const Matrix3f expected = f.body->mOrientation * relative;
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected.m[i], f.ski->GetWorld().GetMatrix().m[i], 1e-5f);
    // The same for the position: the first distance from body to node, turned into the body's
    // frame.
    const Vector3f offset = RotationAbout(Vector3f(1, 0, 0), 0.3f).Transpose() *
                            (startTranslation - Vector3f(1.1f, 2.2f, 3.3f));
    ExpectNear(f.body->mOrientation * offset + f.body->mPosition, f.ski->GetWorld().GetTranslate(), 1e-5f);
    EXPECT_TRUE(f.ski->IsWorldCurrent());
    EXPECT_TRUE(f.ski->IsWorldBoundCurrent());
    BoundingVolume* bound = f.ski->GetWorldBound();
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetRadius(), 3.0f);
    // The bound is centred exactly on the node, with no tolerance.
    ExpectNear(f.ski->GetWorld().GetTranslate(), bound->GetCenter(), 0.0f);
    // The scene graph's update leaves the carried node where the body put it.
    const Vector3f carried = f.ski->GetWorld().GetTranslate();
    f.model->UpdateGS(1.0, true);
    ExpectNear(carried, f.ski->GetWorld().GetTranslate(), 0.0f);
    // One bound for every step.
    follower.PostStep(0.02);
    // Compares pointers: later steps must move the existing bound and not make a new one.
    EXPECT_EQ(f.ski->GetWorldBound(), bound);
}

TEST(BodyNodeFollowerP2, WorldStepsMoveTheNodeOnlyWhileTheFollowerIsRegistered)
{
    FollowerFixture f;
    BodyNodeFollowerP2 follower(f.ski.Get(), f.body);
    f.world.AddStepListener(&follower);
    for (int i = 0; i < 10; ++i)
        f.world.Step(false);
    const Vector3f fallen = f.ski->GetWorld().GetTranslate();
    // The ski starts level with the model root, as its local offset has no height, so falling with
    // the body takes it below.
    EXPECT_LT(fallen.y, f.model->GetWorld().GetTranslate().y);
    f.world.RemoveStepListener(&follower);
    f.world.Step(false);
    // The body goes on falling in this step, but the node must stay exactly where it was.
    EXPECT_EQ(f.ski->GetWorld().GetTranslate(), fallen);
}

TEST(BodyNodeFollowerP2, RegisteredAndReleasedInOneFrameLeavesTheNodeToTheSceneGraph)
{
    FollowerFixture f;
    const Vector3f onModel = f.ski->GetWorld().GetTranslate();
    BodyNodeFollowerP2 follower(f.ski.Get(), f.body);
    f.world.AddStepListener(&follower);
    f.world.Step(false);
    // Throws the body far off, so a node left with the body could not pass for one back on the
    // model.
    f.body->mPosition = Vector3f(50.0f, 0.0f, 0.0f);
    f.world.Step(false);
    EXPECT_TRUE(f.ski->IsWorldCurrent());
    f.world.RemoveStepListener(&follower);
    // The marks were still set just before the removal, so it is the removal that clears them.
    // Without that, the update below would leave the node out by the body.
    EXPECT_FALSE(f.ski->IsWorldCurrent());
    EXPECT_FALSE(f.ski->IsWorldBoundCurrent());
    f.model->UpdateGS(1.0, true);
    ExpectNear(onModel, f.ski->GetWorld().GetTranslate(), 1e-6f);
}

} // namespace BodyNodeFollowerP2TestLocal
