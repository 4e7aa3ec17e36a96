/*
 * Checks, with GoogleTest, how a physics skeleton builds rigid bodies and joints from a bone
 * hierarchy and writes the simulated pose back to it. Most tests start from a fixture holding a
 * world, one shared box shape, a bone model and a skeleton that reads and writes that same model.
 * Control then follows one order: bones are added, Link finds parents and builds joints,
 * SetRagdoll picks which joints act, and BeginStep and EndStep, called directly or through the
 * world's Step, carry the pose to the bodies and back. Expected positions are worked out by hand
 * from the small leg layout, so changing that layout changes many of the numbers below.
 */
#include "physics/skier/PhysicsSkeletonP2.h"

#include "physics/BoxShapeP2.h"
#include "physics/ContactListenerP2.h"
#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkeletonJointP2.h"
#include "support/LogCapture.h"
#include "SkeletonTestModel.h"
#include "physics/PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace PhysicsSkeletonP2TestLocal {

using namespace Ro3;
using Ro3Test::BoneModel;
using Ro3Test::BoneLayout;
using Ro3Test::BuildBoneModel;
using Ro3Test::RotationAbout;

const float kPi = Mathf::PI;

// Needed because a default Matrix3f is not the identity here: the tests pass one as the all-zero
// override that asks for a computed frame.
Matrix3f Identity()
{
    Matrix3f identity;
    identity.MakeIdentity();
    return identity;
}

// Compares component by component. A tolerance of 0 demands equal values, which the tests use
// where a value should be copied or left alone rather than computed.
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

// Looks in one direction only, at the list held by the first body, and compares addresses. A body
// without exclusions may have no list, hence the null check. To prove that a pair is excluded on
// both sides, call it twice with the arguments swapped.
bool Excludes(const RigidBodyP2* body, const RigidBodyP2* other)
{
    const Array<CollisionEntryP2*>* excluded = body->GetExclusions();
    if (excluded == nullptr)
        return false;
    for (const CollisionEntryP2* entry : *excluded)
        if (entry == other)
            return true;
    return false;
}

// Searches the active list, not the list of all constraints, so a joint that exists but is
// switched off gives false.
bool IsActiveIn(const PhysicsWorldP2& world, const ConstraintP2* constraint)
{
    for (const ConstraintP2* active : world.GetActiveConstraints())
        if (active == constraint)
            return true;
    return false;
}

// Ignores all contacts. It exists so that registration can be counted on the bodies without any
// response to contacts.
class QuietListener : public ContactListenerP2 {
public:
    void OnContact(RigidBodyP2*, RigidBodyP2*, const Vector3f&, const Vector3f&, int32_t) override {}
    void ApplyContactImpulse(RigidBodyP2*, RigidBodyP2*, int32_t, const Vector3f&, const Vector3f&) override {}
};

// Hips (root) with a thigh, shin and foot below, and an arm beside the thigh.
std::vector<BoneLayout> LegSpecs()
{
    // Each entry is a name, the index of the parent (-1 for the root) and an offset from that
    // parent, so parents come before their children. Adding up the offsets puts the hips at (0, 1,
    // 0), the thigh at (0.1, 0.9, 0), the shin at (0.1, 0.5, 0), the foot at (0.1, 0.1, 0.1) and
    // the arm at (-0.3, 1.4, 0).
    return {{"hips", -1, Vector3f(0.0f, 1.0f, 0.0f)},
            {"thigh", 0, Vector3f(0.1f, -0.1f, 0.0f)},
            {"shin", 1, Vector3f(0.0f, -0.4f, 0.0f)},
            {"foot", 2, Vector3f(0.0f, -0.4f, 0.1f)},
            {"arm", 0, Vector3f(-0.3f, 0.4f, 0.0f)}};
}

// Passes the same root as source and target, so what the skeleton writes at the end of a step is
// also what it reads at the next one. The separate-target case builds its own objects instead.
struct SkeletonFixture {
    explicit SkeletonFixture(const std::vector<BoneLayout>& layout = LegSpecs())
        : world(0.01f, 0.0f, 0.0f, 0.0f), shape(0.05f, 0.1f, 0.05f), model(BuildBoneModel(layout)),
          skeleton(new PhysicsSkeletonP2(&world, model.root.Get(), model.root.Get()))
    {
        Ro3Test::InitWithQuarterMargins(shape);
    }

    // Takes the bone name first and the end bone second, while AddBone wants them the other way
    // round. A null end gives the body no direction, and the all-zero default override leaves the
    // frame to be computed.
    SkeletonBoneP2* Add(const char* name, const char* end = nullptr, const Matrix3f& frameOverride = Matrix3f(),
                        const Vector3f& offset = Vector3f(0.0f, 0.0f, 0.0f))
    {
        const float limits[3] = {0.02f, 0.02f, 0.02f};
        const float forces[3] = {0.0f, 0.0f, 0.0f};
        Matrix3f animated = Identity();
        Matrix3f ragdoll;
        // The ragdoll inertia differs from the identity used while animated, so a test can tell
        // which of the two a body carries.
        ragdoll(0, 0) = ragdoll(1, 1) = ragdoll(2, 2) = 0.025f;
        return skeleton->AddBone(end, name, offset, 2.0f, animated, ragdoll, &shape, 0.3f, 0.1f, limits, forces,
                                 0.0f, frameOverride);
    }

    // The order of these members matters: the skeleton is constructed from the world and the
    // model, so both must be declared before it, and it is then destroyed before them.
    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    BoneModel model;
    // Owns the skeleton unless a test releases it, as the one that adds it to the world as a
    // constraint does.
    std::unique_ptr<PhysicsSkeletonP2> skeleton;
};

// Covers a bone with an end and an offset. The middle between thigh and shin is (0.1, 0.7, 0); the
// frame's z axis stays (0, 0, 1) for a bone pointing straight down, so the offset moves the body
// to (0.1, 0.7, 0.05).
TEST(PhysicsSkeletonP2, AddedBoneBodyFollowsTheBoneAndTheSettingsOfItsArguments)
{
    SkeletonFixture f;
    SkeletonBoneP2* thigh = f.Add("thigh", "shin", Matrix3f(), Vector3f(0.0f, 0.0f, 0.05f));
    ASSERT_NE(thigh, nullptr);
    RigidBodyP2* body = thigh->mBody;
    // Thigh at (0.1, 0.9, 0), shin 0.4 below it: the body's y axis points down
    // the bone, and the offset is taken in the body frame from the middle.
    ExpectNear(Vector3f(0.1f, 0.9f, 0.0f), thigh->mBoneOrigin, 1e-6f);
    ExpectNear(Vector3f(0.0f, -1.0f, 0.0f), body->mOrientation.GetColumn(1), 1e-6f);
    ExpectNear(Vector3f(0.1f, 0.7f, 0.0f) + body->mOrientation * Vector3f(0.0f, 0.0f, 0.05f), body->mPosition, 1e-6f);
    // The bone origin seen from the body is what later turns a body position back into a bone
    // position. Here the difference (0, 0.2, -0.05) becomes (0, -0.2, -0.05) in the body frame,
    // whose y axis points down.
    ExpectNear(body->mOrientation.Transpose() * (thigh->mBoneOrigin - body->mPosition), thigh->mOriginInBody, 1e-6f);
    EXPECT_FLOAT_EQ(body->mSlidingFriction, 0.3f);
    EXPECT_FLOAT_EQ(body->mStickSpeed, 0.1f);
    EXPECT_EQ(body->mGroup, 1);
    EXPECT_TRUE(body->mNeverSleeps);
    EXPECT_FALSE(body->mStatic);
    EXPECT_EQ(body->mMass, 2.0f);
    EXPECT_TRUE(thigh->mAttached);
    EXPECT_TRUE(thigh->mPoseMoveFirst);
    EXPECT_EQ(thigh->mSourceBone.Get(), f.model.bones[1]);
    EXPECT_EQ(thigh->mEndBone.Get(), f.model.bones[2]);
    // Equal to the source bone only because the fixture uses one hierarchy for both roles.
    EXPECT_EQ(thigh->mTargetBone.Get(), f.model.bones[1]);
    EXPECT_TRUE(f.skeleton->GetPoseOutput());
    EXPECT_EQ(f.world.GetGroup(1).GetQuantity(), 1);
}

// The frame's y axis is the bone direction d, and a reference axis supplies the other two. A
// direction parallel to that reference leaves no usable cross product, so the frame falls back to
// the identity and a message is logged.
TEST(PhysicsSkeletonP2, BodyFrameRunsAlongTheBoneAndFallsBackToIdentityWhenParallel)
{
    struct Case {
        Vector3f end;
        bool parallel;
        Vector3f x;
        Vector3f z;
    };
    // The reference is (1, 0, 0) when dz is less than dx and (0, 0, 1) otherwise. The first two
    // rows have dx = dz = 0, so x = d × (0, 0, 1), which gives (1, 0, 0) for d = (0, 1, 0) and
    // (-1, 0, 0) for d = (0, -1, 0). The last two rows each lie along the very axis chosen for
    // them.
    const Case cases[] = {
        {Vector3f(0.0f, 1.0f, 0.0f), false, Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0.0f, -2.0f, 0.0f), false, Vector3f(-1, 0, 0), Vector3f(0, 0, 1)},
        // dz < dx: z = (1, 0, 0) × d.
        {Vector3f(0.6f, 0.8f, 0.0f), false, Vector3f(0.8f, -0.6f, 0.0f), Vector3f(0, 0, 1)},
        {Vector3f(1.0f, 0.0f, 0.0f), true, Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
        {Vector3f(0.0f, 0.0f, 3.0f), true, Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
    };
    for (const Case& c : cases) {
        // With the root at the origin, the tip's offset is both the bone's direction and twice the
        // expected body centre.
        SkeletonFixture f({{"root", -1, Vector3f(0, 0, 0)}, {"tip", 0, c.end}});
        LogCapture log;
        SkeletonBoneP2* bone = f.Add("root", "tip");
        ASSERT_NE(bone, nullptr);
        const Matrix3f& frame = bone->mBody->mOrientation;
        Vector3f direction = c.end;
        direction.Normalize();
        if (c.parallel) {
            // Compared without tolerance, since the fallback should be the identity itself and not
            // a nearly degenerate computed frame.
            ExpectNear(Identity(), frame, 0.0f);
            EXPECT_EQ(log.Count("points along the reference axis"), 1);
        } else {
            ExpectNear(direction, frame.GetColumn(1), 1e-6f);
            ExpectNear(c.x, frame.GetColumn(0), 1e-6f);
            ExpectNear(c.z, frame.GetColumn(2), 1e-6f);
            EXPECT_EQ(log.Count("points along the reference axis"), 0);
        }
        // Holds for the parallel rows too: losing the direction affects the rotation of the body,
        // not its place halfway along the bone.
        ExpectNear(c.end * 0.5f, bone->mBodyCentre, 1e-6f);
    }
}

// Both bones run along x and both fall back, yet the count stays at 1, so the skeleton has to
// remember that it has already reported.
TEST(PhysicsSkeletonP2, ParallelBonesAreReportedOncePerSkeleton)
{
    SkeletonFixture f({{"a", -1, Vector3f(0, 0, 0)}, {"b", 0, Vector3f(1, 0, 0)}, {"c", 1, Vector3f(1, 0, 0)}});
    LogCapture log;
    f.Add("a", "b");
    f.Add("b", "c");
    EXPECT_EQ(log.Count("points along the reference axis"), 1);
}

// An all-zero matrix can never be a rotation, which makes it free to mean "no override". Another
// matrix is taken as it stands, hence the exact comparison with both the body's orientation and
// the stored body frame.
TEST(PhysicsSkeletonP2, AllZeroFrameOverrideIsIgnoredAndAnyOtherReplacesTheFrame)
{
    SkeletonFixture f;
    SkeletonBoneP2* computed = f.Add("thigh", "shin", Matrix3f());
    const Matrix3f turned = RotationAbout(Vector3f(0, 0, 1), 0.5f);
    SkeletonBoneP2* overridden = f.Add("shin", "foot", turned);
    ExpectNear(Vector3f(0.0f, -1.0f, 0.0f), computed->mBody->mOrientation.GetColumn(1), 1e-6f);
    EXPECT_EQ(overridden->mBody->mOrientation, turned);
    EXPECT_EQ(overridden->mBodyFrame, turned);
}

// The two names are treated differently. An unknown bone returns null and must leave neither a
// body in the world nor a record in the skeleton, while an unknown end bone still builds the body,
// with an identity frame.
TEST(PhysicsSkeletonP2, MissingBoneIsLoggedAndBuildsNothing)
{
    SkeletonFixture f;
    LogCapture log;
    EXPECT_EQ(f.Add("tail"), nullptr);
    EXPECT_TRUE(log.Contains("PhysicsSkeletonP2::AddBone: bone 'tail'"));
    EXPECT_EQ(f.world.GetBodies().GetQuantity(), 0);
    EXPECT_EQ(f.skeleton->GetBones().GetQuantity(), 0);
    // A missing end bone only leaves the body without a direction.
    SkeletonBoneP2* bone = f.Add("thigh", "tail");
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->mEndBone.Get(), nullptr);
    ExpectNear(Identity(), bone->mBody->mOrientation, 0.0f);
}

// Without an end bone the body frame is the identity and the body sits at the bone plus the
// offset, so the bone lies 0.2 below its body.
TEST(PhysicsSkeletonP2, SingleBoneIsTheRootWithoutJointsAndTheStepWritesItsPosition)
{
    SkeletonFixture f;
    SkeletonBoneP2* hips = f.Add("hips", nullptr, Matrix3f(), Vector3f(0.0f, 0.2f, 0.0f));
    f.skeleton->Link();
    EXPECT_EQ(f.skeleton->GetRootBone(), hips);
    EXPECT_EQ(f.skeleton->GetJoints().GetQuantity(), 0);
    EXPECT_EQ(f.world.GetConstraints().GetQuantity(), 0);

    // Moves the body by hand in place of a simulation step. EndStep must take the offset off
    // again: a body at y = 2.0 gives a bone at y = 1.8.
    hips->mBody->mPosition = Vector3f(1.0f, 2.0f, 3.0f);
    f.skeleton->EndStep();
    ExpectNear(Vector3f(1.0f, 1.8f, 3.0f), f.model.bones[0]->GetLocal().GetTranslate(), 1e-6f);
    EXPECT_FALSE(f.model.root->IsMixerEnabled());
    // The other bones keep their own pose.
    ExpectNear(Vector3f(0.1f, -0.1f, 0.0f), f.model.bones[1]->GetLocal().GetTranslate(), 0.0f);
}

// Thigh and arm are siblings under the hips, which have no record here, so neither finds a parent.
// The one added last becomes the root, and the other stays without a joint; the order of the Add
// calls therefore decides the root.
TEST(PhysicsSkeletonP2, TwoBonesWithoutAncestorRecordsLeaveTheLastAsRoot)
{
    SkeletonFixture f;
    SkeletonBoneP2* thigh = f.Add("thigh");
    SkeletonBoneP2* arm = f.Add("arm");
    f.skeleton->Link();
    EXPECT_EQ(f.skeleton->GetRootBone(), arm);
    EXPECT_EQ(thigh->mParent, nullptr);
    EXPECT_EQ(thigh->mJoint, nullptr);
    EXPECT_EQ(f.skeleton->GetJoints().GetQuantity(), 0);
}

// Parent search must climb past bones without a record. Three records give two joints, as the root
// has none, and linked bodies are excluded from colliding with each other.
TEST(PhysicsSkeletonP2, LinkFindsTheNearestRecordAncestorAndBuildsPoseJointsOnTheBones)
{
    SkeletonFixture f;
    // The shin has no record: the foot's parent is the thigh.
    static_cast<MixerController*>(f.model.bones[2]->GetController(0))
        ->SetRotation(RotationAbout(Vector3f(1, 0, 0), 0.4f));
    // Brings the world transforms up to date with the shin's new rotation before the bones are
    // added. It reaches the foot below, so the frames checked there are not all the identity.
    f.model.root->UpdateGS(1.0, true);
    SkeletonBoneP2* hips = f.Add("hips", "thigh");
    SkeletonBoneP2* thigh = f.Add("thigh", "shin", Matrix3f(), Vector3f(0.02f, 0.0f, 0.0f));
    SkeletonBoneP2* foot = f.Add("foot");
    f.skeleton->Link();
    EXPECT_EQ(f.skeleton->GetRootBone(), hips);
    EXPECT_EQ(thigh->mParent, hips);
    EXPECT_EQ(foot->mParent, thigh);
    ASSERT_EQ(hips->mChildren.GetQuantity(), 1);
    EXPECT_EQ(hips->mChildren[0], thigh);
    ASSERT_EQ(f.skeleton->GetJoints().GetQuantity(), 2);
    EXPECT_TRUE(Excludes(hips->mBody, thigh->mBody));
    EXPECT_TRUE(Excludes(thigh->mBody, foot->mBody));

    // Maps each side's anchor and frame back through its own body centre and frame. Parent and
    // child must arrive at the same point and rotation, or the joint would pull the bodies away
    // from the pose they were built in.
    for (SkeletonBoneP2* child : {thigh, foot}) {
        const SkeletonJointP2& record = *child->mJoint;
        const JointP2& pose = *record.mPoseJoint;
        const SkeletonBoneP2& parent = *child->mParent;
        EXPECT_EQ(pose.mBodyA, parent.mBody);
        EXPECT_EQ(pose.mBodyB, child->mBody);
        EXPECT_TRUE(IsActiveIn(f.world, &pose));
        EXPECT_EQ(record.mLimitJoint, nullptr);
        // Both sides name the child bone's origin and rotation.
        ExpectNear(child->mBoneOrigin, parent.mBodyFrame * pose.mAnchorA + parent.mBodyCentre, 1e-5f);
        ExpectNear(child->mBoneOrigin, child->mBodyFrame * pose.mAnchorB + child->mBodyCentre, 1e-5f);
        ExpectNear(child->mBoneRotation, parent.mBodyFrame * pose.mFrameA, 1e-5f);
        ExpectNear(child->mBoneRotation, child->mBodyFrame * pose.mFrameB, 1e-5f);
        EXPECT_FLOAT_EQ(pose.mLimits[0], 0.02f);
    }
}

// The swing range from -90 to 0 has a half-width of 45 degrees and its middle at -45; the twist of
// 40 has a half of 20. The limits are thus sin 20 ≈ 0.342 and sin 45 ≈ 0.707, and the middle goes
// into frame A.
TEST(PhysicsSkeletonP2, LimitJointTakesHalfAngleSinesAndTurnsItsFrameByTheMiddleOfTheSwing)
{
    SkeletonFixture f;
    f.Add("hips");
    SkeletonBoneP2* thigh = f.Add("thigh");
    // The limit settings must be in place before Link, because Link is what builds the limit joint
    // from them.
    thigh->mLimitsWanted = true;
    thigh->mSwingUpper = 0.0f;
    thigh->mSwingLower = -90.0f;
    thigh->mTwist = 40.0f;
    thigh->mLimitValueA = 3.0f;
    thigh->mLimitValueB = 5.0f;
    thigh->mLimitDamping = 0.25f;
    f.skeleton->Link();
    const JointP2* limit = thigh->mJoint->mLimitJoint;
    ASSERT_NE(limit, nullptr);
    EXPECT_NEAR(limit->mLimits[0], std::sin(20.0 * M_PI / 180.0), 1e-6);
    EXPECT_NEAR(limit->mLimits[1], std::sin(45.0 * M_PI / 180.0), 1e-6);
    // The third axis is left unlimited, and it gets no force below either.
    EXPECT_EQ(limit->mLimits[2], FLT_MAX);
    // The two values land crosswise: value B goes to axis 0 with the twist limit, value A to axis
    // 1 with the swing limit.
    EXPECT_EQ(limit->mAxisForces[0], 5.0f);
    EXPECT_EQ(limit->mAxisForces[1], 3.0f);
    EXPECT_EQ(limit->mAxisForces[2], 0.0f);
    EXPECT_EQ(limit->mDamping, 0.25f);
    // Link builds both joints but activates only the pose joint; the limit joint waits for the
    // ragdoll.
    EXPECT_FALSE(IsActiveIn(f.world, limit));
    EXPECT_TRUE(IsActiveIn(f.world, thigh->mJoint->mPoseJoint));
    // Axis (1, 0, 0): L has the columns (1, 0, 0), (0, 0, -1), (0, 1, 0); frame A
    // is L turned by -45 degrees about its first axis, frame B is L.
    const Matrix3f limitFrame = Matrix3f::FromColumns(Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0));
    ExpectNear(limitFrame, limit->mFrameB, 1e-6f);
    // Both are about 0.707 in size and s is negative, so the expected second column of frame A is
    // about (0, -0.707, -0.707). Both bodies have identity frames, which lets the joint's frames
    // be compared directly.
    const float c = std::cos(-kPi / 4.0f);
    const float s = std::sin(-kPi / 4.0f);
    ExpectNear(Vector3f(1, 0, 0), limit->mFrameA.GetColumn(0), 1e-6f);
    ExpectNear(Vector3f(0, 0, -1) * c + Vector3f(0, 1, 0) * s, limit->mFrameA.GetColumn(1), 1e-6f);
    ExpectNear(limit->mAnchorA, thigh->mJoint->mPoseJoint->mAnchorA, 0.0f);
}

// The thigh asks for limits and the arm does not. In ragdoll mode the thigh's pose joint gives way
// to its limit joint, while the arm keeps its pose joint, having nothing to replace it; otherwise
// it would come loose.
TEST(PhysicsSkeletonP2, RagdollSwapsPoseAndLimitJointsOnceAndTheBodiesTakeGravityTerrainAndInertia)
{
    SkeletonFixture f;
    f.Add("hips");
    SkeletonBoneP2* thigh = f.Add("thigh");
    SkeletonBoneP2* arm = f.Add("arm");
    thigh->mLimitsWanted = true;
    f.skeleton->Link();
    f.skeleton->SetRagdoll(false);
    const JointP2* thighPose = thigh->mJoint->mPoseJoint;
    const JointP2* thighLimit = thigh->mJoint->mLimitJoint;
    const JointP2* armPose = arm->mJoint->mPoseJoint;
    EXPECT_TRUE(thigh->mBody->mNoGravity);
    EXPECT_TRUE(thigh->mBody->mNoTerrain);

    // The second pass repeats the call in the same state. The active count must stay at 2, the
    // thigh's limit joint and the arm's pose joint, so a repeated call may not add a joint twice.
    for (int call = 0; call < 2; ++call) {
        f.skeleton->SetRagdoll(true);
        EXPECT_TRUE(f.skeleton->IsRagdoll());
        EXPECT_FALSE(IsActiveIn(f.world, thighPose));
        EXPECT_TRUE(IsActiveIn(f.world, thighLimit));
        EXPECT_TRUE(IsActiveIn(f.world, armPose));
        EXPECT_EQ(f.world.GetActiveConstraints().GetQuantity(), 2);
        for (SkeletonBoneP2* bone : f.skeleton->GetBones()) {
            EXPECT_FALSE(bone->mBody->mNoGravity);
            EXPECT_FALSE(bone->mBody->mNoTerrain);
            EXPECT_EQ(bone->mBody->mBodyInertia, bone->mRagdollInertia);
        }
    }
    f.skeleton->SetRagdoll(false);
    EXPECT_TRUE(IsActiveIn(f.world, thighPose));
    EXPECT_FALSE(IsActiveIn(f.world, thighLimit));
    EXPECT_EQ(thigh->mBody->mBodyInertia, thigh->mAnimatedInertia);
}

// Detaching needs a node of the bone's own to take out of the scene. Until one is set, the call
// must leave both the attached flag and the pose joint as they were.
TEST(PhysicsSkeletonP2, DetachedBoneFliesFreeAndAttachingBringsItsNodeAndPoseJointBack)
{
    SkeletonFixture f;
    f.Add("hips");
    SkeletonBoneP2* arm = f.Add("arm");
    f.skeleton->Link();
    const JointP2* pose = arm->mJoint->mPoseJoint;

    // Without an own node nothing changes.
    arm->Detach(f.world);
    EXPECT_TRUE(arm->mAttached);
    EXPECT_TRUE(IsActiveIn(f.world, pose));

    // This Ptr keeps the node alive while Detach removes it from its parent. The parent is
    // recorded in mOwnParent so that Attach knows where to hang it again.
    Ptr<Node> pole(new Node());
    arm->mOwnNode = pole.Get();
    arm->mOwnParent = f.model.bones[4];
    f.model.bones[4]->AttachChild(pole);
    arm->Detach(f.world);
    EXPECT_FALSE(arm->mAttached);
    EXPECT_EQ(pole->GetParent(), nullptr);
    EXPECT_FALSE(IsActiveIn(f.world, pose));
    // A repeated detach must be harmless, with the node already out of the tree and the joint
    // already inactive.
    arm->Detach(f.world);
    EXPECT_FALSE(arm->mAttached);

    // Marks the node's world data as current so that the checks below prove Attach clears both
    // flags. Data left marked current would still describe the place where the node was when
    // detached.
    pole->SetWorldIsCurrent(true);
    pole->SetWorldBoundIsCurrent(true);
    arm->Attach(f.world);
    EXPECT_TRUE(arm->mAttached);
    EXPECT_EQ(pole->GetParent(), f.model.bones[4]);
    EXPECT_FALSE(pole->IsWorldCurrent());
    EXPECT_FALSE(pole->IsWorldBoundCurrent());
    EXPECT_TRUE(IsActiveIn(f.world, pose));
}

// Calls on the skeleton must reach each of its bodies. The acceleration is applied as a force
// scaled by mass: with mass 2, (1, -2, 0.5) becomes (2, -4, 1).
TEST(PhysicsSkeletonP2, ExclusionsListenersAndAccelerationReachEveryBoneBody)
{
    SkeletonFixture f;
    f.Add("hips");
    f.Add("thigh");
    f.skeleton->Link();
    RigidBodyP2* other = new RigidBodyP2(&f.shape, Identity(), 5.0f, Vector3f(0, 0, 0), Identity(), false, 1);
    f.world.AddBody(other);
    f.skeleton->ExcludeCollisionsWith(other);
    f.skeleton->ApplyAcceleration(Vector3f(1.0f, -2.0f, 0.5f));
    for (SkeletonBoneP2* bone : f.skeleton->GetBones()) {
        EXPECT_TRUE(Excludes(bone->mBody, other));
        EXPECT_TRUE(Excludes(other, bone->mBody));
        ExpectNear(Vector3f(2.0f, -4.0f, 1.0f), bone->mBody->mForce, 0.0f);
        // Checked before the listener is added, so the later value of 1 is shown to come from
        // AddContactListener.
        EXPECT_EQ(bone->mBody->mTag, 0);
    }
    QuietListener listener;
    f.skeleton->AddContactListener(&listener);
    for (SkeletonBoneP2* bone : f.skeleton->GetBones()) {
        EXPECT_EQ(bone->mBody->mTag, 1);
        ASSERT_NE(bone->mBody->GetContactListeners(), nullptr);
        EXPECT_EQ(bone->mBody->GetContactListeners()->GetQuantity(), 1);
    }
}

// Runs the whole path through the world's Step. The clip bends thigh and shin by 0.5 each about z,
// and with snapping joints the drawn bones must show that same local bend.
TEST(PhysicsSkeletonP2, RigidPoseJointsPutTheDrawnBonesOnTheAnimatedPoseAtTheEndOfEachStep)
{
    SkeletonFixture f;
    const std::vector<BoneLayout> layout = LegSpecs();
    f.model.mixer->AddAnimation(Ro3Test::MakeHoldClip("bend", 1.0, {layout[1], layout[2]}, Vector3f(0, 0, 1), 0.5f));
    f.model.mixer->PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
    f.Add("hips", "thigh");
    f.Add("thigh", "shin");
    f.Add("shin", "foot");
    f.skeleton->Link();
    f.skeleton->SetRagdoll(false);
    f.skeleton->SetPoseJointsSnap(true);
    // The fixture gives up ownership before the world receives the skeleton as a constraint. The
    // raw pointer is kept for the checks after the steps.
    PhysicsSkeletonP2* skeleton = f.skeleton.release();
    f.world.AddConstraint(skeleton);
    for (int step = 0; step < 3; ++step)
        f.world.Step(false);
    const Matrix3f bent = RotationAbout(Vector3f(0, 0, 1), 0.5f);
    ExpectNear(bent, f.model.bones[1]->GetLocal().GetMatrix(), 2e-5f);
    ExpectNear(bent, f.model.bones[2]->GetLocal().GetMatrix(), 2e-5f);
    ExpectNear(Vector3f(0.0f, 1.0f, 0.0f), f.model.bones[0]->GetLocal().GetTranslate(), 1e-5f);
    // The shin's body hangs where the animated shin is.
    const SkeletonBoneP2* shin = skeleton->GetBones()[2];
    // Rebuilds the shin's origin from its body, as rotation times origin in body plus position,
    // and compares it with the drawn bone. This ties the physics side to the scene side.
    ExpectNear(f.model.bones[2]->GetWorld().GetTranslate(),
               shin->mBody->mOrientation * shin->mOriginInBody + shin->mBody->mPosition, 1e-5f);
}

// A child is placed relative to its parent's body, so a child handled before its parent would end
// up on a pose the parent is about to leave.
TEST(PhysicsSkeletonP2, SnappingPlacesParentsBeforeTheirChildren)
{
    SkeletonFixture f;
    f.Add("hips", "thigh");
    f.Add("thigh", "shin");
    f.Add("shin", "foot");
    f.Add("foot");
    f.skeleton->Link();
    const Array<SkeletonBoneP2*>& bones = f.skeleton->GetBones();
    // Every body knocked off its pose, the root moved and turned.
    RigidBodyP2& root = *bones[0]->mBody;
    root.mPosition += Vector3f(0.4f, -0.2f, 1.0f);
    root.mOrientation = RotationAbout(Vector3f(0, 1, 0), 0.7f) * root.mOrientation;
    // The shift grows with the index, so neighbouring bodies are displaced by different amounts
    // and each joint really has something to correct.
    for (int32_t i = 1; i < bones.GetQuantity(); ++i) {
        bones[i]->mBody->mPosition += Vector3f(0.3f * static_cast<float>(i), 0.5f, -0.2f);
        bones[i]->mBody->mOrientation = RotationAbout(Vector3f(1, 0, 0), 0.4f) * bones[i]->mBody->mOrientation;
    }
    f.skeleton->SnapToPose(f.skeleton->GetRootBone());
    // Each body already sits where its pose joint puts it on its parent as it now is.
    for (int32_t i = 1; i < bones.GetQuantity(); ++i) {
        RigidBodyP2& body = *bones[i]->mBody;
        const Vector3f position = body.mPosition;
        const Matrix3f orientation = body.mOrientation;
        // Solving the joint again is the test: if the parent had moved after the child was placed,
        // this would move the child. The comparison is exact because the same calculation on
        // unchanged input gives the same result.
        bones[i]->mJoint->mPoseJoint->SolveRigid();
        EXPECT_EQ(body.mPosition, position) << i;
        EXPECT_EQ(body.mOrientation, orientation) << i;
    }
}

// In ragdoll mode BeginStep may neither advance the mixer nor move the pose joints' targets. Back
// in animated mode, the same call must do both.
TEST(PhysicsSkeletonP2, RagdollStepsLeaveTheAnimationAndPoseTargetsAlone)
{
    SkeletonFixture f;
    const std::vector<BoneLayout> layout = LegSpecs();
    f.model.mixer->AddAnimation(Ro3Test::MakeHoldClip("bend", 1.0, {layout[1]}, Vector3f(0, 0, 1), 0.5f));
    f.model.mixer->PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.0f, false);
    f.Add("hips");
    SkeletonBoneP2* thigh = f.Add("thigh");
    f.skeleton->Link();
    // A start time other than 0 makes a mixer update visible: its last update time stays at 0.0 if
    // skipped and becomes 5.0 if done.
    f.world.SetStartTime(5.0);
    f.skeleton->SetRagdoll(true);
    const Vector3f anchor = thigh->mJoint->mPoseJoint->mAnchorA;
    const Matrix3f frame = thigh->mJoint->mPoseJoint->mFrameA;
    f.skeleton->BeginStep();
    EXPECT_EQ(f.model.mixer->GetLastUpdateTime(), 0.0);
    EXPECT_EQ(thigh->mJoint->mPoseJoint->mAnchorA, anchor);
    EXPECT_EQ(thigh->mJoint->mPoseJoint->mFrameA, frame);
    f.skeleton->SetRagdoll(false);
    f.skeleton->BeginStep();
    EXPECT_EQ(f.model.mixer->GetLastUpdateTime(), 5.0);
    ExpectNear(RotationAbout(Vector3f(0, 0, 1), 0.5f), thigh->mJoint->mRelativeRotation, 1e-6f);
}

// The skeleton reads the hierarchy it writes: after a step the root's local
// holds the racer's place in the world. The next step evaluates the pose in
// model space all the same, from the clip when one poses the root and from
// the root's rest pose when none does (no clip has a track for it, or the one
// that had was played from past its end and is gone).
TEST(PhysicsSkeletonP2, TheSourcePoseStaysInModelSpaceWhetherOrNotAClipPosesTheRoot)
{
    // The start offset of 5 lies beyond the clip's length of 1, which makes the clip end and drop
    // out. The root is then expected at its rest pose, as in the row where no clip touches it.
    struct Case {
        const char* what;
        bool clipPosesRoot;
        float clipStartOffset;
        Vector3f expectedRoot;
        float expectedTurn;
    };
    const std::vector<BoneLayout> layout = LegSpecs();
    const BoneLayout movedHips{"hips", -1, Vector3f(0.0f, 0.8f, 0.2f)};
    for (const Case c : {Case{"no clip on the root", false, 0.0f, Vector3f(0.0f, 1.0f, 0.0f), 0.0f},
                         Case{"root clip played past its end", true, 5.0f, Vector3f(0.0f, 1.0f, 0.0f), 0.0f},
                         Case{"root clip playing", true, 0.0f, Vector3f(0.0f, 0.8f, 0.2f), 0.3f}}) {
        SkeletonFixture f;
        std::vector<BoneLayout> posed = {layout[1]};
        if (c.clipPosesRoot)
            posed.push_back(movedHips);
        f.model.mixer->AddAnimation(Ro3Test::MakeHoldClip("bend", 1.0, posed, Vector3f(0, 0, 1), 0.3f));
        f.model.mixer->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, c.clipStartOffset, true);
        f.Add("hips", "thigh");
        SkeletonBoneP2* thigh = f.Add("thigh", "shin");
        f.skeleton->Link();
        f.skeleton->SetRagdoll(false);
        // The first step shows a clip played past its end once, at its last key.
        f.skeleton->BeginStep();
        // The last step left the racer far down the slope, turned.
        RigidBodyP2& hips = *f.skeleton->GetRootBone()->mBody;
        hips.mPosition += Vector3f(40.0f, -25.0f, 60.0f);
        hips.mOrientation = RotationAbout(Vector3f(0, 1, 0), 1.2f) * hips.mOrientation;
        f.skeleton->EndStep();
        // Guards the test itself: the root's local must really hold the far placement, roughly 76
        // units out, or the checks after the next BeginStep would prove nothing.
        ASSERT_GT(f.model.bones[0]->GetLocal().GetTranslate().Length(), 50.0f) << c.what;

        f.skeleton->BeginStep();
        ExpectNear(c.expectedRoot, f.model.bones[0]->GetWorld().GetTranslate(), 1e-5f);
        ExpectNear(RotationAbout(Vector3f(0, 0, 1), c.expectedTurn), f.model.bones[0]->GetWorld().GetMatrix(), 1e-5f);
        // The thigh's target on the hips' body is the one of the model, not
        // one thrown by the world placement.
        const Vector3f thighInModel = f.model.bones[1]->GetWorld().GetTranslate();
        // The thigh's offset (0.1, -0.1, 0) is about 0.14 long and turning the root does not
        // change that, so 0.2 leaves a little room while a leaked world placement would miss by
        // far.
        EXPECT_LT((thighInModel - c.expectedRoot).Length(), 0.2f) << c.what;
        EXPECT_LT(thigh->mJoint->mPoseJoint->mAnchorA.Length(), 1.0f) << c.what;
    }
}

// Uses two separate hierarchies. With pose output off, only the root's place comes from physics,
// and the rotations below it are copied from source to target.
TEST(PhysicsSkeletonP2, WithoutPoseOutputTheTargetCopiesTheSourceBelowItsRoot)
{
    PhysicsWorldP2 world(0.01f, 0.0f, 0.0f, 0.0f);
    BoxShapeP2 shape(0.1f, 0.1f, 0.1f);
    BoneModel source = BuildBoneModel(LegSpecs());
    BoneModel target = BuildBoneModel(LegSpecs());
    PhysicsSkeletonP2 skeleton(&world, source.root.Get(), target.root.Get());
    const float limits[3] = {0.01f, 0.01f, 0.01f};
    const float forces[3] = {0.0f, 0.0f, 0.0f};
    // With no end bone and no offset the body centre is the bone's origin, so the body position
    // set below should arrive at the target's root unshifted.
    skeleton.AddBone(nullptr, "hips", Vector3f(0, 0, 0), 1.0f, Identity(), Identity(), &shape, 0, 0, limits, forces,
                     0.0f, Matrix3f());
    skeleton.Link();
    skeleton.SetPoseOutput(false);
    const Matrix3f turned = RotationAbout(Vector3f(1, 0, 0), 0.3f);
    // Only the source's foot is turned, and the foot has no record in the skeleton. The rotation
    // can therefore reach the target only by being copied, both into its controller and into its
    // local transform.
    static_cast<MixerController*>(source.bones[3]->GetController(0))->SetRotation(turned);
    skeleton.GetRootBone()->mBody->mPosition = Vector3f(4.0f, 5.0f, 6.0f);
    skeleton.EndStep();
    EXPECT_EQ(static_cast<MixerController*>(target.bones[3]->GetController(0))->GetRotation(), turned);
    EXPECT_EQ(target.bones[3]->GetLocal().GetMatrix(), turned);
    ExpectNear(Vector3f(4.0f, 5.0f, 6.0f), target.bones[0]->GetLocal().GetTranslate(), 0.0f);
    // Only the written hierarchy has its mixer switched off; the source keeps its own on.
    EXPECT_FALSE(target.root->IsMixerEnabled());
    EXPECT_TRUE(source.root->IsMixerEnabled());
}

} // namespace PhysicsSkeletonP2TestLocal
