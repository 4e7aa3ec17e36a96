/*
 * Checks the joint that ties a skier's skeleton to its main body, and the two ski joints it holds,
 * against anchors worked out by hand. Each test builds an AnchorFixture: a hips bone with two
 * skis, a main body moved and turned away from the model origin, and a PhysicsSkeletonP2 whose
 * root and ski bones are handed to the joint. The tests read the anchors as built, or refresh them
 * through UpdateAnchors or ApplyForces and read them again. A changed controller shows in the
 * bones' world transforms once UpdateGS has run, so that call comes before the refresh.
 */
#include "physics/skier/SkierAnchorJointP2.h"

#include "physics/BoxShapeP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "SkeletonTestModel.h"
#include "physics/PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace SkierAnchorJointP2TestLocal {

using namespace Ro3;
using Ro3Test::BoneModel;
using Ro3Test::BuildBoneModel;
using Ro3Test::RotationAbout;

Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

void ExpectNear(const Matrix3f& expected, const Matrix3f& actual, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(expected.m[i], actual.m[i], tolerance) << "element " << i;
}

// Compares addresses, so a second constraint with equal values does not count as this one.
bool IsActiveIn(const PhysicsWorldP2& world, const ConstraintP2* constraint)
{
    for (const ConstraintP2* active : world.GetActiveConstraints())
        if (active == constraint)
            return true;
    return false;
}

// Hips above two skis; a main body placed and turned away from the model origin.
struct AnchorFixture {
    // The hips are not turned, so the bones' offsets simply add up: in the model the left ski
    // stands at (0.15, 0.05, 0.1) and the right one at (-0.15, 0.1, 0.15). Their heights differ,
    // which lets a test tell which ski the followed height was taken from.
    explicit AnchorFixture(const Matrix3f& leftSkiRotation = Identity())
        : world(0.01f, 0.0f, -5.41f, 0.0f), shape(0.1f, 0.1f, 0.1f),
          model(BuildBoneModel({{"hips", -1, Vector3f(0.0f, 0.9f, 0.1f)},
                                {"skiL", 0, Vector3f(0.15f, -0.85f, 0.0f)},
                                {"skiR", 0, Vector3f(-0.15f, -0.8f, 0.05f)}}))
    {
        Ro3Test::InitWithQuarterMargins(shape);
        // BuildBoneModel attaches one controller to each bone, a MixerController, so index 0
        // exists and the cast holds.
        static_cast<MixerController*>(model.bones[1]->GetController(0))->SetRotation(leftSkiRotation);
        // Renews the ski's world transform with the rotation just set, before the skeleton and the
        // anchor are built; BuildBoneModel had updated it in the unturned pose.
        model.root->UpdateGS(1.0, true);
        // The offset and the turn keep the main body's frame apart from the model's, so an anchor
        // expressed in the wrong frame cannot match by chance.
        main = new RigidBodyP2(&shape, Identity(), 40.0f, Vector3f(2.0f, 0.5f, -1.0f),
                               RotationAbout(Vector3f(0, 1, 0), 0.3f), false, 1);
        world.AddBody(main);
        skeleton.reset(new PhysicsSkeletonP2(&world, model.root.Get(), model.root.Get()));
        const float limits[3] = {0.01f, 0.01f, 0.01f};
        const float forces[3] = {0.0f, 0.0f, 0.0f};
        Matrix3f tilted = RotationAbout(Vector3f(1, 0, 0), 0.2f);
        root = skeleton->AddBone(nullptr, "hips", Vector3f(0.0f, 0.1f, 0.0f), 10.0f, Identity(), Identity(), &shape,
                                 0, 0, limits, forces, 0, tilted);
        left = skeleton->AddBone(nullptr, "skiL", Vector3f(0, 0, 0), 1.0f, Identity(), Identity(), &shape, 0, 0,
                                 limits, forces, 0, Matrix3f());
        right = skeleton->AddBone(nullptr, "skiR", Vector3f(0, 0, 0), 1.0f, Identity(), Identity(), &shape, 0, 0,
                                  limits, forces, 0, Matrix3f());
        skeleton->Link();
        anchor = new SkierAnchorJointP2(main, root, &world, left, right);
        world.AddConstraint(anchor);
    }

    // The model point the anchor's root side names, at the root body's build pose.
    Vector3f RootSidePoint() const { return root->mBodyFrame * anchor->mAnchorB + root->mBodyCentre; }

    // Members are destroyed in reverse order of declaration, so the skeleton goes before the
    // model, the shape and the world whose addresses it was given. The constructor's initialisers
    // run in this order too.
    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    BoneModel model;
    RigidBodyP2* main;
    std::unique_ptr<PhysicsSkeletonP2> skeleton;
    SkeletonBoneP2* root;
    SkeletonBoneP2* left;
    SkeletonBoneP2* right;
    SkierAnchorJointP2* anchor;
};

TEST(SkierAnchorJointP2, BuiltAnchorNamesTheModelPointAboveTheOriginFromBothBodies)
{
    AnchorFixture f;
    EXPECT_EQ(f.anchor->mBodyA, f.main);
    EXPECT_EQ(f.anchor->mBodyB, f.root->mBody);
    EXPECT_FALSE(f.anchor->mMoveBodyA);
    EXPECT_EQ(f.anchor->mDamping, 0.0f);
    EXPECT_FALSE(f.anchor->GetFollowAnimationHeight());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.anchor->mLimits[i], FLT_MAX) << i;
    // The hips bone stands at height 0.9, yet the anchored point lies 0.1 above the model's
    // origin: the root side is not placed at the bone.
    ExpectNear(Vector3f(0.0f, 0.1f, 0.0f), f.RootSidePoint(), 1e-6f);
    // The same point and orientation seen from the main body at build time.
    ExpectNear(f.RootSidePoint(), f.main->mOrientation * f.anchor->mAnchorA + f.main->mPosition, 1e-5f);
    ExpectNear(f.root->mBodyFrame * f.anchor->mFrameB, f.main->mOrientation * f.anchor->mFrameA, 1e-6f);
    // The root body's frame B undoes the bone rotation: the anchor frame is the model's.
    ExpectNear(Identity(), f.root->mBodyFrame * f.anchor->mFrameB, 1e-6f);
}

TEST(SkierAnchorJointP2, SkiJointsHoldTheSkiBodiesUnderTheMainBody)
{
    AnchorFixture f;
    const SkeletonBoneP2* skis[2] = {f.left, f.right};
    const JointP2* joints[2] = {f.anchor->GetFirstSkiJoint(), f.anchor->GetSecondSkiJoint()};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(joints[i], nullptr);
        EXPECT_EQ(joints[i]->mBodyA, f.main);
        EXPECT_EQ(joints[i]->mBodyB, skis[i]->mBody);
        EXPECT_FLOAT_EQ(joints[i]->mLimits[0], 0.05f);
        EXPECT_EQ(joints[i]->mLimits[1], FLT_MAX);
        EXPECT_FLOAT_EQ(joints[i]->mLimits[2], 0.01f);
        EXPECT_FLOAT_EQ(joints[i]->mLimits[3], 0.01f);
        EXPECT_FALSE(joints[i]->mMoveBodyA);
        EXPECT_TRUE(IsActiveIn(f.world, joints[i]));
        // Before the first UpdateAnchors the main body's side holds the ski bone's origin
        // unchanged, hence the tolerance of 0.
        ExpectNear(skis[i]->mBoneOrigin, joints[i]->mAnchorA, 0.0f);
        ExpectNear(Vector3f(0, 0, 0), joints[i]->mAnchorB, 0.0f);
    }
    f.anchor->DeactivateSkiJoints();
    // The repeated call checks that joints which are already inactive can be deactivated again.
    f.anchor->DeactivateSkiJoints();
    EXPECT_FALSE(IsActiveIn(f.world, joints[0]));
    EXPECT_FALSE(IsActiveIn(f.world, joints[1]));
    EXPECT_TRUE(IsActiveIn(f.world, f.anchor));
}

TEST(SkierAnchorJointP2, LevelSkisAnchorOneCentimetreBelowAndTheRootAtFixedHeight)
{
    AnchorFixture f;
    f.anchor->UpdateAnchors();
    // A level ski has no lift, 0.04 * 0 = 0, which leaves y at 0 - 0.01. x and z are those of the
    // ski bone, while its height of 0.05 does not enter.
    ExpectNear(Vector3f(0.15f, -0.01f, 0.1f), f.anchor->GetFirstSkiJoint()->mAnchorA, 1e-6f);
    ExpectNear(Vector3f(-0.15f, -0.01f, 0.15f), f.anchor->GetSecondSkiJoint()->mAnchorA, 1e-6f);
    ExpectNear(Vector3f(0.0f, 0.1f, 0.0f), f.RootSidePoint(), 1e-6f);
    // The ski frame A maps the ski body's axes onto the animated ski bone.
    ExpectNear(Identity(), f.anchor->GetFirstSkiJoint()->mFrameA, 1e-6f);
}

TEST(SkierAnchorJointP2, TiltedFirstSkiRaisesBothSkiAnchorsAndTheFollowedHeightTakesTheLowerSki)
{
    const float angle = 0.5f;
    AnchorFixture f(RotationAbout(Vector3f(1, 0, 0), angle));
    const Matrix3f& leftRotation = f.model.bones[1]->GetWorld().GetMatrix();
    // A turn of 0.5 about x gives the element the size sin 0.5 = 0.479 and so a lift of 0.0192.
    // Both ski anchors then stand at 0.0092, and the followed root height becomes 0.05 - 0.0192 =
    // 0.0308.
    const float lift = std::fabs(0.04f * leftRotation(1, 2));
    ASSERT_GT(lift, 0.01f);
    f.anchor->UpdateAnchors();
    EXPECT_FLOAT_EQ(f.anchor->GetFirstSkiJoint()->mAnchorA.y, lift - 0.01f);
    EXPECT_FLOAT_EQ(f.anchor->GetSecondSkiJoint()->mAnchorA.y, lift - 0.01f);
    ExpectNear(leftRotation * f.left->mRotationInBody.Transpose(), f.anchor->GetFirstSkiJoint()->mFrameA, 0.0f);
    // As long as the flag is off, the root side keeps its fixed height although the ski is tilted.
    ExpectNear(Vector3f(0.0f, 0.1f, 0.0f), f.RootSidePoint(), 1e-6f);

    f.anchor->SetFollowAnimationHeight(true);
    f.anchor->UpdateAnchors();
    // Left ski at 0.05 less its lift, right ski at 0.1: the left one is lower.
    ExpectNear(Vector3f(0.0f, 0.05f - lift, 0.0f), f.RootSidePoint(), 1e-6f);
}

TEST(SkierAnchorJointP2, SkiLiftReadsTheSkiRotationInRowOneColumnTwo)
{
    // A ski turned about z and then tilted about x: its rotation's element in
    // row 1, column 2 differs from the one in row 2, column 1.
    AnchorFixture f(RotationAbout(Vector3f(1, 0, 0), 0.6f) * RotationAbout(Vector3f(0, 0, 1), 1.1f));
    const Matrix3f& leftRotation = f.model.bones[1]->GetWorld().GetMatrix();
    const float lift = std::fabs(0.04f * leftRotation(1, 2));
    const float transposedLift = std::fabs(0.04f * leftRotation(2, 1));
    // Guards the test itself. A tilt about x alone gives both elements the same size; here sin 0.6
    // = 0.565 gives a lift of 0.0226, and sin 0.6 * cos 1.1 = 0.256 gives 0.0102, so a transposed
    // read would fail below.
    ASSERT_GT(std::fabs(lift - transposedLift), 0.005f);
    f.anchor->UpdateAnchors();
    EXPECT_FLOAT_EQ(f.anchor->GetFirstSkiJoint()->mAnchorA.y, lift - 0.01f);
    EXPECT_FLOAT_EQ(f.anchor->GetSecondSkiJoint()->mAnchorA.y, lift - 0.01f);
    f.anchor->SetFollowAnimationHeight(true);
    f.anchor->UpdateAnchors();
    ExpectNear(Vector3f(0.0f, 0.05f - lift, 0.0f), f.RootSidePoint(), 1e-6f);
}

TEST(SkierAnchorJointP2, ForcesFollowTheCurrentAnimatedPose)
{
    AnchorFixture f;
    // The model's skis slide forward after the anchor was built.
    static_cast<MixerController*>(f.model.bones[2]->GetController(0))
        ->SetTranslation(Vector3f(-0.15f, -0.8f, 0.3f));
    f.model.root->UpdateGS(2.0, true);
    // UpdateAnchors is not called here, so the new anchor shows that ApplyForces refreshes the
    // anchors itself. The expected z is the hips' 0.1 plus the ski's new 0.3.
    f.anchor->ApplyForces(f.world);
    ExpectNear(Vector3f(-0.15f, -0.01f, 0.4f), f.anchor->GetSecondSkiJoint()->mAnchorA, 1e-6f);
}

} // namespace SkierAnchorJointP2TestLocal
