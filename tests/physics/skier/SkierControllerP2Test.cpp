/*
 * Drives SkierControllerP2 through its states on a SkierRig, from push-off through racing to a
 * crash or a run-out along a finish curve, and compares drag, grip, turn, joints and animations
 * with values worked out by hand. Some tests write the controller's fields and call
 * ApplySkiingForces directly, so the body stays put and a single rule shows; the others step the
 * whole rig. The last tests save a history record, run on, restore it and demand exactly the same
 * state or motion again.
 */
#include "physics/skier/SkierControllerP2.h"

#include "physics/JointP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/skier/BodyNodeFollowerP2.h"
#include "physics/skier/PhysicsSkeletonP2.h"
#include "physics/skier/SkeletonBoneP2.h"
#include "physics/skier/SkeletonJointP2.h"
#include "physics/skier/SkierAnchorJointP2.h"
#include "scene/animation/Mixer.h"
#include "support/LogCapture.h"
#include "SkierRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

namespace SkierControllerP2TestLocal {

using namespace Ro3;
using Ro3Test::SkierRig;

bool IsActiveIn(const PhysicsWorldP2& world, const ConstraintP2* constraint)
{
    for (const ConstraintP2* active : world.GetActiveConstraints())
        if (active == constraint)
            return true;
    return false;
}

// Rejects NaN as well as both infinities, in any component.
bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every field but settled and the main body.
void ExpectSameRecord(const SkierHistoryRecordP2& a, const SkierHistoryRecordP2& b)
{
    EXPECT_EQ(std::memcmp(a.controlFlags, b.controlFlags, sizeof(a.controlFlags)), 0);
// Compares without tolerance, because a restored value has to be the saved one exactly, and prints
// the field's name on failure. A field added to the record has to be added to this list by hand,
// or a difference in it goes unnoticed.
#define RO3_SAME(field) EXPECT_EQ(a.field, b.field) << #field
    RO3_SAME(firstSkiLost);
    RO3_SAME(secondSkiLost);
    RO3_SAME(polesLost);
    RO3_SAME(jumpPush);
    RO3_SAME(randomSeed);
    RO3_SAME(groundContact);
    RO3_SAME(gripMagnitude);
    RO3_SAME(smoothedGrip);
    RO3_SAME(smoothedGripTarget);
    RO3_SAME(startFadeTime);
    RO3_SAME(filteredAcceleration);
    RO3_SAME(previousVelocity);
    RO3_SAME(jumpTimer);
    RO3_SAME(groundDragBase);
    RO3_SAME(airDragBase);
    RO3_SAME(groundDrag);
    RO3_SAME(airDrag);
    RO3_SAME(levelTurnRate);
    RO3_SAME(levelSkiFriction);
    RO3_SAME(levelGripStiffness);
    RO3_SAME(levelGripLimit);
    RO3_SAME(gateAnimationTime);
    RO3_SAME(gateAnimationLength);
    RO3_SAME(gateFadeTime);
    RO3_SAME(stanceLevel);
    RO3_SAME(stance);
    RO3_SAME(stanceBlendUpper);
    RO3_SAME(stanceBlendMiddle);
    RO3_SAME(lean);
    RO3_SAME(stanceBlend);
    RO3_SAME(turn);
    RO3_SAME(turnRamp);
    RO3_SAME(lateral);
    RO3_SAME(air);
    RO3_SAME(filteredLeanTarget);
    RO3_SAME(finishAnimation);
    RO3_SAME(finishStartTime);
    RO3_SAME(runOutStartVelocity);
    RO3_SAME(runOutStartSpeed);
    RO3_SAME(runOutStartPoint);
    RO3_SAME(runOutStartSpin);
    RO3_SAME(runOutStartForward);
    RO3_SAME(runOutDuration);
    RO3_SAME(runOutJerk);
    RO3_SAME(settleTimer);
    RO3_SAME(finishFadeTime);
    RO3_SAME(finishFade);
    // The main body is compared by its orientation, position and two momenta, which describe its
    // motion.
    RO3_SAME(mainBody.orientation);
    RO3_SAME(mainBody.position);
    RO3_SAME(mainBody.linearMomentum);
    RO3_SAME(mainBody.angularMomentum);
    RO3_SAME(state);
#undef RO3_SAME
    EXPECT_EQ(std::memcmp(a.randomState, b.randomState, sizeof(a.randomState)), 0);
}

// A rig whose skier has just started racing on the slope, a step after its placing.
std::unique_ptr<SkierRig> RacingRig()
{
    std::unique_ptr<SkierRig> rig(new SkierRig());
    Matrix3f identity;
    identity.MakeIdentity();
    rig->GetController()->ResetPose(Vector3f(0.0f, SkierRig::SlopeHeight(10.0f) + 0.1f, 10.0f), identity,
                                    Vector3f(0.0f, 0.0f, 0.0f));
    return rig;
}

// Bodies store momentum and not velocity. The angular momentum stays as it was.
void SetVelocity(RigidBodyP2& body, const Vector3f& velocity)
{
    body.mLinearMomentum = velocity * body.mMass;
}

// This and PoseJointsSoft are not opposites: with some joints rigid and others soft both return
// false, and without joints both return true.
bool PoseJointsRigid(const PhysicsSkeletonP2& skeleton)
{
    bool all = true;
    for (const SkeletonJointP2* joint : skeleton.GetJoints())
        all = all && joint->mPoseJoint->mRigid;
    return all;
}

bool PoseJointsSoft(const PhysicsSkeletonP2& skeleton)
{
    for (const SkeletonJointP2* joint : skeleton.GetJoints())
        if (joint->mPoseJoint->mRigid)
            return false;
    return true;
}

TEST(SkierControllerP2, StanceSelectsTheLevelWithHysteresisAndTheLevelSetsTheDrag)
{
    struct Case {
        int32_t levelBefore;
        float stance;
        int32_t level;
        float turnRate;
        float gripStiffness;
        float w;
    };
    // From level 1 a stance of 0.71 changes nothing and 0.81 leads to level 2, where 0.71 then
    // stays; 0.25 likewise keeps level 0 or 1, whichever was there. Values outside 0 to 1 are
    // clamped, and NaN ends on level 0. The last column scales both drags: for level 1 the ground
    // drag is 0.00075 * 2.9 = 0.002175.
    const Case cases[] = {
        {1, 0.5f, 1, 100.0f, 10.0f, 2.9f},   {1, 0.69f, 1, 100.0f, 10.0f, 2.9f}, {1, 0.71f, 1, 100.0f, 10.0f, 2.9f},
        {2, 0.71f, 2, 150.0f, 1.0f, 6.0058f}, {1, 0.81f, 2, 150.0f, 1.0f, 6.0058f}, {1, 1.0f, 2, 150.0f, 1.0f, 6.0058f},
        {1, 1.4f, 2, 150.0f, 1.0f, 6.0058f},  {1, 0.1f, 0, 30.0f, 100.0f, 1.0f},  {0, 0.25f, 0, 30.0f, 100.0f, 1.0f},
        {1, 0.25f, 1, 100.0f, 10.0f, 2.9f},  {1, -0.5f, 0, 30.0f, 100.0f, 1.0f},
        {2, std::nanf(""), 0, 30.0f, 100.0f, 1.0f},
    };
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    for (const Case& test : cases) {
        // The level is set by hand because the result depends on the level before, not on the
        // stance alone.
        c.mStanceLevel = test.levelBefore;
        c.mStance = test.stance;
        c.UpdateStanceLevel();
        EXPECT_EQ(c.mStanceLevel, test.level) << test.stance;
        // NaN fails both comparisons, so these lines also check that it was replaced.
        EXPECT_GE(c.mStance, 0.0f);
        EXPECT_LE(c.mStance, 1.0f);
        EXPECT_EQ(c.mLevelTurnRate, test.turnRate);
        EXPECT_EQ(c.mLevelGripStiffness, test.gripStiffness);
        EXPECT_NEAR(c.mGroundDrag, 0.00075f * test.w, 1e-7f) << test.stance;
        EXPECT_NEAR(c.mAirDrag, 0.0015f * test.w, 1e-7f) << test.stance;
    }
}

TEST(SkierControllerP2, LateralGripCancelsSmallSlipsAndIsLimitedToTheLevelsGrip)
{
    struct Case {
        float lateralSpeed;
        float grip;
        float target;
    };
    // Level 1: stiffness 10, limit 1 g, 0.01 s steps.
    const Case cases[] = {{0.05f, -5.0f, -5.0f}, {0.5f, -9.81f, -9.81f}, {2.0f, -20.0f, -9.81f}, {-0.5f, 9.81f, 9.81f}};
    for (const Case& test : cases) {
        // A fresh rig starts the smoothed values at 0, so one step leaves a tenth of the new value
        // in them.
        std::unique_ptr<SkierRig> rig = RacingRig();
        SkierControllerP2& c = *rig->GetController();
        c.mStance = 0.5f;
        // Stance 0.5 selects level 1, whose stiffness and limit the expected values are built on.
        c.UpdateStanceLevel();
        SetVelocity(*rig->GetMainBody(), Vector3f(test.lateralSpeed, 0.0f, 0.0f));
        c.ApplySkiingForces();
        ASSERT_TRUE(c.mGroundContact);
        EXPECT_NEAR(c.mGripMagnitude, std::fabs(test.grip), 1e-4f) << test.lateralSpeed;
        EXPECT_NEAR(c.mSmoothedGrip, 0.1f * test.grip, 1e-5f) << test.lateralSpeed;
        EXPECT_NEAR(c.mSmoothedGripTarget, 0.1f * test.target, 1e-5f) << test.lateralSpeed;
    }
}

TEST(SkierControllerP2, JumpPushActsOnlyBetweenSevenTenthsAndOneSecondOfHolding)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    c.SetControl(SkierControllerP2::JUMP, true);
    int pushes = 0;
    for (int step = 0; step < 130; ++step) {
        RigidBodyP2& body = *rig->GetMainBody();
        // Keep the skier on the ground and still, so that only the key matters.
        body.mPosition.y = SkierRig::SlopeHeight(body.mPosition.z) + 0.1f;
        SetVelocity(body, Vector3f(0, 0, 0));
        // No world step runs between the calls, so the force is cleared by hand; otherwise the
        // pushes of earlier rounds would add up.
        body.mForce = Vector3f(0, 0, 0);
        c.ApplySkiingForces();
        // The window is read from the controller's own timer after the call, so rounding in the
        // summed time cannot put the test and the controller on different sides of a limit.
        const bool inWindow = c.mJumpTimer > 0.7f && c.mJumpTimer < 1.0f;
        EXPECT_EQ(c.mJumpPush, inWindow) << "timer " << c.mJumpTimer;
        if (c.mJumpPush) {
            ++pushes;
            // The push presses along the terrain normal, away from the ground.
            EXPECT_LT(body.mForce.y, -200.0f);
        }
    }
    // The window of 0.3 s holds about 30 steps of 0.01 s; the bounds allow for rounding at its two
    // ends.
    EXPECT_GE(pushes, 28);
    EXPECT_LE(pushes, 31);
    c.SetControl(SkierControllerP2::JUMP, false);
    c.ApplySkiingForces();
    // Releasing the key clears the timer at once, so a new push needs the full time of holding
    // again.
    EXPECT_EQ(c.mJumpTimer, 0.0f);
    EXPECT_FALSE(c.mJumpPush);
}

TEST(SkierControllerP2, TurnDecaysWithoutKeysAndNeverBecomesNegative)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    c.SetControl(SkierControllerP2::TURN_POSITIVE, true);
    for (int i = 0; i < 40; ++i)
        c.ApplySkiingForces();
    const float held = c.mTurn;
    EXPECT_GT(held, 0.1f);
    EXPECT_GT(c.mTurnRamp, 0.0f);
    c.SetControl(SkierControllerP2::TURN_POSITIVE, false);
    float previous = held;
    for (int i = 0; i < 3000; ++i) {
        c.ApplySkiingForces();
        // Without keys the turn is multiplied by 1 + ramp in each step. At a ramp of -1 that
        // factor is 0, so the turn reaches 0 without crossing it; a ramp below -1 would flip its
        // sign, hence the bound on the ramp as well.
        EXPECT_GE(c.mTurn, 0.0f);
        EXPECT_LE(c.mTurn, previous);
        EXPECT_GE(c.mTurnRamp, -1.0f);
        previous = c.mTurn;
    }
    EXPECT_LT(c.mTurn, held * 0.01f);
    // The ramp falls by 0.005 per step and needs about 200 steps to reach -1, so the 3000 steps
    // also check that it stays there.
    EXPECT_EQ(c.mTurnRamp, -1.0f);
}

TEST(SkierControllerP2, TurnRampGrowsByAFifthAndFallsByAHalfOfTheStepPerHeldKey)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    const float dt = rig->GetWorld().GetStep();
    struct Case {
        bool positive;
        bool negative;
        float turn;
        float ramp;
        float expectedRamp;
        float expectedTurn;
    };
    // With a step of 0.01 s the ramp changes by 0.002 for a held key and by -0.005 without one.
    const float r1 = 0.2f * dt;
    const float r2 = r1 + 0.2f * dt;
    const float d1 = -0.5f * dt;
    // A growing ramp closes part of the gap to 1: from 0.5 with ramp 0.032 the turn becomes 0.5 +
    // 0.032 * 0.5 = 0.516. A falling ramp takes part of the turn itself: 0.4 becomes 0.4 - 0.005 *
    // 0.4 = 0.398. With both keys the rule runs twice in the step, 0.002 and then 0.004 * 0.998,
    // together 0.005992.
    const Case cases[] = {
        // One key held: the ramp grows by 0.2 dt and carries the turn towards 1.
        {true, false, 0.0f, 0.0f, r1, r1},
        {false, true, 0.5f, 0.03f, 0.03f + r1, 0.5f + (0.03f + r1) * 0.5f},
        // A falling ramp restarts from 0.
        {true, false, 0.2f, -0.4f, r1, 0.2f + r1 * 0.8f},
        // Both keys: twice.
        {true, true, 0.0f, 0.0f, r2, r1 + r2 * (1.0f - r1)},
        // No key: a rising ramp restarts from 0 and falls by 0.5 dt.
        {false, false, 0.4f, 0.3f, d1, 0.4f + 0.4f * d1},
        {false, false, 0.4f, -0.2f, -0.2f + d1, 0.4f + 0.4f * (-0.2f + d1)},
    };
    for (const Case& test : cases) {
        c.SetControl(SkierControllerP2::TURN_POSITIVE, test.positive);
        c.SetControl(SkierControllerP2::TURN_NEGATIVE, test.negative);
        // Turn and ramp are written before each call, so the cases can share one rig without
        // depending on their order.
        c.mTurn = test.turn;
        c.mTurnRamp = test.ramp;
        c.ApplySkiingForces();
        EXPECT_NEAR(c.mTurnRamp, test.expectedRamp, 1e-7f) << test.positive << test.negative << test.ramp;
        EXPECT_NEAR(c.mTurn, test.expectedTurn, 1e-6f) << test.positive << test.negative << test.ramp;
    }
}

TEST(SkierControllerP2, TurnKeysTurnTheSkierEachWayAboutTheTerrainNormal)
{
    struct Case {
        int32_t control;
        float sign;
    };
    for (const Case& test : {Case{SkierControllerP2::TURN_POSITIVE, 1.0f}, Case{SkierControllerP2::TURN_NEGATIVE, -1.0f}}) {
        std::unique_ptr<SkierRig> rig = RacingRig();
        RigidBodyP2& body = *rig->GetMainBody();
        rig->GetController()->SetControl(test.control, true);
        // The torque accumulates, so it is cleared to leave just what this call adds.
        body.mTorque = Vector3f(0, 0, 0);
        rig->GetController()->ApplySkiingForces();
        // Level 1 turns at 100 to 101 degrees a second; the torque's part about
        // the normal is that change of spin per step (the spin damping adds nothing at rest).
        const Vector3f turn = body.mTorque;
        // The slope's normal points mostly upwards, so the sign of y tells which way the skier is
        // turned.
        EXPECT_GT(turn.y * test.sign, 0.0f);
        const float perStep = turn.Length() * 0.01f;
        // This comes to 80 * 1.745 * 0.01 = 1.396. The bounds of 0.99 and 1.02 around it leave
        // room for turn rates from 100 to 101 degrees a second.
        const float expected = 80.0f * 100.0f * Mathf::PI / 180.0f * 0.01f;
        EXPECT_GT(perStep, expected * 0.99f);
        EXPECT_LT(perStep, expected * 1.02f);
    }
}

TEST(SkierControllerP2, PushOffLastsThreePointTwoSecondsThenRaces)
{
    SkierRig rig;
    rig.Start();
    SkierControllerP2& c = *rig.GetController();
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_PUSH_OFF);
    EXPECT_EQ(c.mBaseWeight, 0.0f);
    EXPECT_TRUE(PoseJointsRigid(*rig.GetSkeleton()));
    EXPECT_FALSE(IsActiveIn(rig.GetWorld(), rig.GetAnchor()->GetFirstSkiJoint()));
    Mixer* mixer = c.GetMixer();
    EXPECT_TRUE(mixer->IsAnimationPlaying(SkierRig::kStartSequenceBase + 2));
    int32_t racingAt = -1;
    // Stops at the first racing step; the limit of 400 keeps a push-off that does not end from
    // hanging the test, and racingAt then stays -1 and fails below.
    for (int32_t step = 1; step <= 400 && racingAt < 0; ++step) {
        rig.DoStep();
        if (c.GetState() == SkierControllerP2::STATE_RACING) {
            racingAt = step;
        } else if (step > 270) {
            // The base grid fades in over the last half second.
            EXPECT_GT(c.mBaseWeight, 0.0f) << step;
        }
    }
    // 3.2 s are 320 steps of 0.01 s, with two more allowed for rounding in the summed time.
    EXPECT_GE(racingAt, 320);
    EXPECT_LE(racingAt, 322);
    EXPECT_EQ(c.mBaseWeight, 1.0f);
    EXPECT_FALSE(mixer->IsAnimationPlaying(SkierRig::kStartSequenceBase + 2));
    EXPECT_TRUE(IsActiveIn(rig.GetWorld(), rig.GetAnchor()->GetFirstSkiJoint()));
    // The rigid hold changes places: during racing the ski joints tie the skeleton rigidly to the
    // main body, while the anchor and the pose joints give way.
    EXPECT_TRUE(rig.GetAnchor()->GetFirstSkiJoint()->mRigid);
    EXPECT_FALSE(rig.GetAnchor()->mRigid);
    EXPECT_TRUE(PoseJointsSoft(*rig.GetSkeleton()));
    // The push moved the skier down the slope.
    EXPECT_GT(rig.GetMainBody()->mPosition.z, 10.0f);
}

TEST(SkierControllerP2, ResetPoseKeepsThePoseJointsRigidForHalfASecondOfRacing)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    // ResetPose places the skier without stepping the world, so the steps counted below start at
    // 0.
    EXPECT_EQ(rig->GetWorld().GetStepCount(), 0u);
    EXPECT_FALSE(c.mSettled);
    int32_t softAt = -1;
    for (int32_t step = 1; step <= 80 && softAt < 0; ++step) {
        // The joints have to turn soft together. In a step where they are not all soft they must
        // all be rigid, so a half switched skeleton fails.
        rig->DoStep();
        if (PoseJointsSoft(*rig->GetSkeleton()))
            softAt = step;
        else
            EXPECT_TRUE(PoseJointsRigid(*rig->GetSkeleton())) << step;
    }
    // Half a second is 50 steps, and the upper bound leaves a few for rounding and the order of
    // work within a step.
    EXPECT_GE(softAt, 50);
    EXPECT_LE(softAt, 53);
    EXPECT_TRUE(c.mSettled);
    EXPECT_FALSE(rig->GetAnchor()->mRigid);
}

TEST(SkierControllerP2, CrashFallsLimpLosesThePolesAndStopsTheGateAnimation)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    rig->RunSteps(5);
    c.PlayGateAnimation();
    // Lets the gate animation get under way, so that the crash has a fade to break off.
    rig->RunSteps(3);
    Mixer* mixer = c.GetMixer();
    ASSERT_TRUE(mixer->IsAnimationPlaying(SkierRig::kGateAnimation));
    c.Crash();
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_CRASHED);
    EXPECT_EQ(c.mGateAnimationState, SkierControllerP2::GATE_IDLE);
    EXPECT_FALSE(mixer->IsAnimationPlaying(SkierRig::kGateAnimation));
    EXPECT_TRUE(rig->GetSkeleton()->IsRagdoll());
    EXPECT_TRUE(c.mPolesLost);
    // The skeleton now moves on its own bodies. The main body is switched off and both kinds of
    // joint to it are taken out of the world, or they would hold the limp skeleton up.
    EXPECT_TRUE(rig->GetMainBody()->mDisabled);
    EXPECT_FALSE(IsActiveIn(rig->GetWorld(), rig->GetAnchor()));
    EXPECT_FALSE(IsActiveIn(rig->GetWorld(), rig->GetAnchor()->GetFirstSkiJoint()));
    // Bones 6 and 9 carry the poles. Their nodes hang from the model node once they are lost, so
    // the skeleton's motion no longer moves them.
    for (int32_t pole : {6, 9}) {
        const SkeletonBoneP2* bone = rig->GetBoneRecord(pole);
        EXPECT_FALSE(bone->mAttached);
        EXPECT_EQ(bone->mOwnNode->GetParent(), rig->GetModelNode());
    }
    // Followers 2 and 3 belong to the poles and listen to the world's steps while these fly free.
    // Follower 0 belongs to the first ski, which a crash does not take off.
    EXPECT_TRUE(rig->GetWorld().HasStepListener(c.GetFollower(2)));
    EXPECT_TRUE(rig->GetWorld().HasStepListener(c.GetFollower(3)));
    EXPECT_FALSE(rig->GetWorld().HasStepListener(c.GetFollower(0)));
    // The limp body falls onto the slope without the controller's forces.
    const float before = rig->GetBoneRecord(2)->mBody->mPosition.y;
    rig->RunSteps(50);
    EXPECT_LT(rig->GetBoneRecord(2)->mBody->mPosition.y, before);
    // A reset brings everything back.
    Matrix3f identity;
    identity.MakeIdentity();
    // ResetPose has to undo the limp skeleton, the lost poles and their followers as well as move
    // the skier.
    c.ResetPose(Vector3f(0.0f, SkierRig::SlopeHeight(30.0f) + 0.1f, 30.0f), identity, Vector3f(0, 0, 0));
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    EXPECT_FALSE(rig->GetSkeleton()->IsRagdoll());
    EXPECT_FALSE(c.mPolesLost);
    EXPECT_TRUE(rig->GetBoneRecord(6)->mAttached);
    EXPECT_FALSE(rig->GetWorld().HasStepListener(c.GetFollower(2)));
}

TEST(SkierControllerP2, LostSkiFliesFreeCarryingItsNodeAndIsRegainedOnce)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    SkeletonBoneP2* ski = rig->GetBoneRecord(12);
    Spatial* mesh = ski->mOwnNode.Get();
    c.SetFirstSkiLost(true);
    // Losing the same ski twice must not detach it or hang its node in again; the child count
    // below would show it.
    c.SetFirstSkiLost(true);
    EXPECT_TRUE(c.mFirstSkiLost);
    EXPECT_FALSE(ski->mAttached);
    EXPECT_EQ(mesh->GetParent(), rig->GetModelNode());
    EXPECT_EQ(rig->GetModelNode()->GetUsedQuantity(), 2);
    rig->RunSteps(5);
    // While the ski is lost its node carries a world transform set from outside, which the scene
    // graph takes as it stands. Once the ski is regained the flag is cleared again, so the node
    // follows its bone.
    EXPECT_TRUE(mesh->IsWorldCurrent());
    c.SetFirstSkiLost(false);
    EXPECT_TRUE(ski->mAttached);
    EXPECT_EQ(mesh->GetParent(), rig->GetBone(12));
    EXPECT_FALSE(mesh->IsWorldCurrent());
    EXPECT_FALSE(rig->GetWorld().HasStepListener(c.GetFollower(0)));
}

TEST(SkierControllerP2, LosingBothSkisWhileRacingCrashesAndTheSkeletonFallsOntoTheSnow)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    SetVelocity(body, Vector3f(0.0f, -1.0f, 4.0f));
    // Eighty steps take the skier past the half second in which the pose joints are still rigid.
    rig->RunSteps(80);
    ASSERT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    // One ski lost: the other still carries the skeleton.
    c.SetSecondSkiLost(true);
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    EXPECT_FALSE(rig->GetSkeleton()->IsRagdoll());
    c.SetFirstSkiLost(true);
    // The crash comes from the second loss alone, and the order of the skis does not matter for
    // it: here the second ski went first.
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_CRASHED);
    EXPECT_TRUE(rig->GetSkeleton()->IsRagdoll());
    EXPECT_TRUE(c.mPolesLost);
    EXPECT_TRUE(body.mDisabled);
    const Vector3f lostAt = rig->GetBoneRecord(0)->mBody->mPosition;
    rig->RunSteps(300);
    // The limp skeleton slides to a halt on the slope below where the skis were lost.
    const Vector3f root = rig->GetBoneRecord(0)->mBody->mPosition;
    // The height is measured against the slope below the root's present place, since the body has
    // moved downhill meanwhile. The small negative bound allows for slight sinking into the snow.
    const float height = root.y - SkierRig::SlopeHeight(root.z);
    EXPECT_GT(height, -0.05f);
    EXPECT_LT(height, 0.5f);
    EXPECT_LT((root - lostAt).Length(), 8.0f);
    const RigidBodyP2& rootBody = *rig->GetBoneRecord(0)->mBody;
    // Momentum times inverse mass is the speed; under 0.3 m/s counts as having come to a halt.
    EXPECT_LT(rootBody.mLinearMomentum.Length() * rootBody.mInverseMass, 0.3f);
    // A reset regains both skis and races on.
    Matrix3f identity;
    identity.MakeIdentity();
    c.ResetPose(Vector3f(0.0f, SkierRig::SlopeHeight(30.0f) + 0.1f, 30.0f), identity, Vector3f(0, 0, 0));
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    EXPECT_FALSE(c.mFirstSkiLost);
    EXPECT_FALSE(c.mSecondSkiLost);
}

TEST(SkierControllerP2, LosingBothSkisOutsideRacingIsNoCrash)
{
    // In the push-off and the run-out the anchor joint places the skeleton
    // rigidly on the course body; after a crash the skier is down already.
    for (int32_t state : {SkierControllerP2::STATE_PUSH_OFF, SkierControllerP2::STATE_CRASHED}) {
        std::unique_ptr<SkierRig> rig = RacingRig();
        SkierControllerP2& c = *rig->GetController();
        if (state == SkierControllerP2::STATE_PUSH_OFF)
            c.StartPushOff();
        else
            c.Crash();
        rig->RunSteps(5);
        c.SetFirstSkiLost(true);
        c.SetSecondSkiLost(true);
        EXPECT_EQ(c.GetState(), state);
        // The skeleton is limp, and the poles are gone, only where Crash was called before. The
        // loss of the skis changes neither.
        EXPECT_EQ(rig->GetSkeleton()->IsRagdoll(), state == SkierControllerP2::STATE_CRASHED);
        EXPECT_EQ(c.mPolesLost, state == SkierControllerP2::STATE_CRASHED);
    }
}

TEST(SkierControllerP2, RunOutCoversTheCurveInTimeTStopsThereAndEndsAtTMinusSixTenths)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    rig->RunSteps(3);
    SetVelocity(body, Vector3f(0.0f, -2.5f, 10.0f));
    c.StartFinish(rig->GetFinishCurve(), 2);
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RUN_OUT);
    EXPECT_EQ(c.mFinishAnimation, SkierRig::kBaseCount + 2);
    EXPECT_FALSE(rig->GetSkeleton()->GetPoseOutput());
    EXPECT_TRUE(rig->GetAnchor()->GetFollowAnimationHeight());
    rig->DoStep();
    const float length = rig->GetFinishCurve()->GetLength();
    const float speed = c.mRunOutStartSpeed;
    // Only the level part of the velocity counts: with the fall of 2.5 m/s the speed would be
    // 10.3.
    EXPECT_FLOAT_EQ(speed, 10.0f);
    const float duration = c.mRunOutDuration;
    // The path is d(t) = V t + j t³ / 6 with speed V + j t² / 2. Speed 0 at T gives j = -2 V / T²,
    // so d(T) = 2 V T / 3, and d(T) = L gives T = 3 L / (2 V). A curve of 40 m entered at 10 m/s
    // would take 6 s.
    EXPECT_FLOAT_EQ(duration, 3.0f * length / (2.0f * speed));
    // d(T) = L and the path speed V + j T² / 2 is 0 at T.
    const float t = duration;
    EXPECT_NEAR(speed * t + c.mRunOutJerk * t * t * t / 6.0f, length, 1e-3f);
    EXPECT_NEAR(speed + c.mRunOutJerk * t * t / 2.0f, 0.0f, 1e-4f);
    const Vector3f end = c.GetFinishPathPoint(duration);
    const Vector3f curveEnd = rig->GetFinishCurve()->GetPosition(length);
    EXPECT_NEAR(end.z, curveEnd.z, 1e-3f);
    EXPECT_NEAR(end.x, curveEnd.x, 1e-3f);
    // The curve now sets the body's motion, so gravity and terrain contact are turned off to keep
    // them from pulling it off the path.
    EXPECT_TRUE(body.mNoGravity);
    EXPECT_TRUE(body.mNoTerrain);

    int32_t endAt = -1;
    for (int32_t step = 2; step < 2000 && endAt < 0; ++step) {
        rig->DoStep();
        ASSERT_TRUE(IsFinite(body.mPosition));
        if (c.GetState() == SkierControllerP2::STATE_RUN_OUT_END)
            endAt = step;
    }
    // The step whose t = (elapsed + dt) first reaches T - 0.6.
    const float expectedStep = (duration - 0.6f) / 0.01f;
    EXPECT_NEAR(static_cast<float>(endAt), expectedStep, 1.5f);
    EXPECT_TRUE(body.mDisabled);
    EXPECT_FALSE(rig->GetAnchor()->GetFollowAnimationHeight());
    EXPECT_TRUE(c.GetMixer()->IsAnimationPlaying(SkierRig::kBaseCount + 2));
}

TEST(SkierControllerP2, RunOutFiltersTheVelocityBeforeTheCurveSetsItAndBlendsTheRaisedStance)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    rig->RunSteps(3);
    SetVelocity(body, Vector3f(0.0f, -2.5f, 10.0f));
    c.StartFinish(rig->GetFinishCurve(), 0);
    ASSERT_EQ(c.GetState(), SkierControllerP2::STATE_RUN_OUT);
    c.mGroundContact = true;
    c.mJumpTimer = 0.0f;
    c.mStance = 0.2f;
    // Off the path, so that the run-out's first step changes the velocity.
    body.mPosition.x += 0.5f;
    const Vector3f before = body.mLinearMomentum * body.mInverseMass;
    // Calls the force stage alone instead of a full step, so the body is not integrated between
    // the two velocity readings.
    c.ApplyForces(rig->GetWorld());
    const Vector3f after = body.mLinearMomentum * body.mInverseMass;
    ASSERT_GT((after - before).Length(), 1.0f);
    // The run-out's filter saw the velocity the step began with.
    EXPECT_EQ(c.mPreviousVelocity, before);
    // The stance rose by the step before the blend parameters were taken.
    EXPECT_FLOAT_EQ(c.mStance, 0.2f + rig->GetWorld().GetStep());
    // The comparison is made with the raised stance, so a blend taken before the rise would
    // differ.
    EXPECT_FLOAT_EQ(c.mStanceBlend, c.GetStanceBlend());
}

// A finish curve that runs past the edge of the terrain: where the terrain
// has no ground under the path the run-out keeps the body's height, where it
// pulled it to the height 0 that the query answers there, 25 m up in one step.
TEST(SkierControllerP2, RunOutPastTheTerrainsEdgeKeepsTheBodysHeight)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    const float z = 100.0f;
    const float slope = SkierRig::SlopeHeight(z);
    // Points the body's z axis along the world's x axis, the direction in which the finish curve
    // leaves the track.
    Matrix3f sideways = Matrix3f::FromColumns(Vector3f(0, 0, -1), Vector3f(0, 1, 0), Vector3f(1, 0, 0));
    c.ResetPose(Vector3f(0.0f, slope + 0.1f, z), sideways, Vector3f(0.0f, 0.0f, 0.0f));
    rig->RunSteps(3);
    // Across the slope from the middle of the track to 30 m past its edge.
    Vector3f points[4];
    // The points lie at x = 0, 20, 40 and 60, all at the slope's height for this z, so the path
    // itself is level and a change in height can only come from elsewhere.
    for (int32_t i = 0; i < 4; ++i)
        points[i] = Vector3f(20.0f * static_cast<float>(i), slope, z);
    SplineCurve<float> line(4, points, 1, false, true);
    Ptr<SegmentedCurvef> curve(new SegmentedCurvef());
    curve->Build(line, 0.5f);
    SetVelocity(body, Vector3f(12.0f, 0.0f, 0.0f));
    c.StartFinish(curve.Get(), 0);
    float largestMove = 0.0f;
    float highest = -FLT_MAX;
    for (int32_t step = 0; step < 600; ++step) {
        const Vector3f before = body.mPosition;
        rig->DoStep();
        ASSERT_TRUE(IsFinite(body.mPosition)) << step;
        largestMove = std::max(largestMove, (body.mPosition - before).Length());
        highest = std::max(highest, body.mPosition.y);
    }
    // The path went past the track's edge at 30 m.
    EXPECT_GT(body.mPosition.x, SkierRig::kTrackHalfWidth + 10.0f);
    // The run-out only slows down from 12 m/s, which is at most 0.12 m per step along the path.
    // The bound leaves room for corrections but not for a jump to another height.
    EXPECT_LT(largestMove, 0.5f);
    EXPECT_LT(highest, slope + 1.0f);
}

TEST(SkierControllerP2, RunOutFromAStandstillOrOnAnEmptyCurveEndsAtOnceWithoutNaN)
{
    Ptr<SegmentedCurvef> empty(new SegmentedCurvef());
    struct Case {
        bool emptyCurve;
        Vector3f velocity;
        const char* logged;
    };
    // The second case falls fast but moves along the slope at just 0.2 m/s, so it counts as
    // standing still too. The third is fast enough and fails on the curve's missing length; T = 3
    // L / (2 V) has no useful value in any of them.
    const Case cases[] = {{false, Vector3f(0, 0, 0), "too slowly"},
                          {false, Vector3f(0.0f, -3.0f, 0.2f), "too slowly"},
                          {true, Vector3f(0.0f, -2.5f, 10.0f), "finish curve is empty"}};
    for (const Case& test : cases) {
        std::unique_ptr<SkierRig> rig = RacingRig();
        SkierControllerP2& c = *rig->GetController();
        LogCapture log;
        rig->RunSteps(3);
        SetVelocity(*rig->GetMainBody(), test.velocity);
        c.StartFinish(test.emptyCurve ? empty.Get() : rig->GetFinishCurve(), 0);
        // Far more steps than the end needs, so a message repeated in each step would show in the
        // count of exactly 1.
        rig->RunSteps(200);
        EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RUN_OUT_END);
        EXPECT_EQ(log.Count(test.logged), 1);
        const RigidBodyP2& body = *rig->GetMainBody();
        EXPECT_TRUE(IsFinite(body.mPosition));
        EXPECT_TRUE(IsFinite(body.mLinearMomentum));
        EXPECT_TRUE(IsFinite(body.mAngularMomentum));
        EXPECT_TRUE(body.mDisabled);
        EXPECT_TRUE(c.GetMixer()->IsAnimationPlaying(SkierRig::kBaseCount));
    }
}

TEST(SkierControllerP2, RestoredHistoryRecordReplaysTheControllerWithItsSettling)
{
    std::vector<Ro3Test::SkierKeyEvent> events;
    int bad = 0;
    ASSERT_TRUE(Ro3Test::ParseSkierKeyScript(Ro3Test::DefaultSkierKeyScript(), events, bad));
    SkierRig rig;
    rig.SetKeyEvents(events);
    rig.Start();
    rig.RunSteps(450);
    SkierControllerP2& c = *rig.GetController();
    // The record has to be taken after settling, or the check on the restored flag would prove
    // nothing.
    ASSERT_TRUE(c.mSettled);
    SkierHistoryRecordP2 saved{};
    c.SaveState(saved);
    // Ten steps of turning from the saved point, twice: the same forces each time.
    auto turnTen = [&](Vector3f& torque) {
        c.SetControl(SkierControllerP2::TURN_NEGATIVE, true);
        torque = Vector3f(0, 0, 0);
        for (int i = 0; i < 10; ++i) {
            rig.GetMainBody()->mTorque = Vector3f(0, 0, 0);
            // Only the controller's own state moves on here, since the world is not stepped and
            // the body stays where it is. The summed torque therefore depends on the saved state
            // and the key alone.
            c.ApplySkiingForces();
            torque += rig.GetMainBody()->mTorque;
        }
    };
    Vector3f first;
    Vector3f second;
    turnTen(first);
    const float turnAfter = c.mTurn;
    c.RestoreState(saved);
    // Settled as saved: the joints' modes come back with the entry, so the
    // settling does not run again.
    EXPECT_TRUE(c.mSettled);
    SkierHistoryRecordP2 again{};
    c.SaveState(again);
    EXPECT_EQ(again.settled, 1);
    // Checked before the second run, so a field that was not restored is named here instead of
    // showing up as a different torque.
    ExpectSameRecord(saved, again);
    turnTen(second);
    // Exact equality is meant: the same state and the same keys go through the same arithmetic.
    EXPECT_EQ(first, second);
    EXPECT_EQ(c.mTurn, turnAfter);
}

TEST(SkierControllerP2, ARecordTakenBeforeAFallPutsTheSkierBackOnItsSkis)
{
    std::vector<Ro3Test::SkierKeyEvent> events;
    int bad = 0;
    ASSERT_TRUE(Ro3Test::ParseSkierKeyScript(Ro3Test::DefaultSkierKeyScript(), events, bad));
    SkierRig rig;
    rig.SetKeyEvents(events);
    rig.Start();
    rig.RunSteps(450);
    SkierControllerP2& c = *rig.GetController();
    SkierHistoryRecordP2 saved{};
    c.SaveState(saved);
    // Makes sure that the record comes from a standing skier, so that restoring it has a limp
    // skeleton to undo.
    ASSERT_EQ(saved.ragdoll, 0);
    c.Crash();
    ASSERT_TRUE(c.GetSkeleton()->IsRagdoll());
    ASSERT_TRUE(c.mPolesLost);
    ASSERT_TRUE(rig.GetMainBody()->mDisabled);
    // RestoreState is called straight from the crash, without a ResetPose in between, so it has to
    // bring back the poles, the main body and the skeleton by itself.
    c.RestoreState(saved);
    EXPECT_EQ(c.GetState(), SkierControllerP2::STATE_RACING);
    EXPECT_FALSE(c.GetSkeleton()->IsRagdoll());
    EXPECT_FALSE(rig.GetMainBody()->mDisabled);
    EXPECT_FALSE(c.mPolesLost);
    // The poles hang from the skeleton again, their pose joints acting.
    for (SkeletonBoneP2* pole : c.mPoleBones) {
        ASSERT_NE(pole, nullptr);
        EXPECT_TRUE(pole->mAttached);
        EXPECT_TRUE(IsActiveIn(rig.GetWorld(), pole->mJoint->mPoseJoint));
    }
    SkierHistoryRecordP2 again{};
    c.SaveState(again);
    ExpectSameRecord(saved, again);
}

} // namespace SkierControllerP2TestLocal

namespace SkierControllerP2TestLocal {

// Returns the body's synchronisation record as plain bytes, so two steps can be compared with one
// == and no tolerance.
std::vector<uint8_t> MainBodyRecord(SkierRig& rig)
{
    Array<uint8_t> record(0, RigidBodyP2::SYNC_RECORD_SIZE);
    rig.GetMainBody()->WriteSyncState(record);
    return std::vector<uint8_t>(record.begin(), record.end());
}

TEST(SkierControllerP2, RewindingToAHistoryRecordReplaysTheMainBodyBitForBit)
{
    std::vector<Ro3Test::SkierKeyEvent> events;
    int bad = 0;
    ASSERT_TRUE(Ro3Test::ParseSkierKeyScript(Ro3Test::DefaultSkierKeyScript(), events, bad));
    SkierRig rig;
    rig.SetKeyEvents(events);
    rig.Start();
    // Step 450 lies in the first turn; the next 150 steps turn the other way.
    rig.RunSteps(450);
    // The step count is kept apart from the record, because the test sets it back on the world
    // itself.
    const uint32_t saveStep = rig.GetWorld().GetStepCount();
    SkierHistoryRecordP2 saved{};
    rig.GetController()->SaveState(saved);
    std::vector<std::vector<uint8_t>> first;
    for (int i = 0; i < 150; ++i) {
        rig.DoStep();
        first.push_back(MainBodyRecord(rig));
    }
    rig.GetController()->RestoreState(saved);
    // The step count and the key events both go back along with the controller's state; otherwise
    // the second run would not get the same keys at the same steps.
    rig.GetWorld().SetStepCount(saveStep);
    rig.SetKeyEvents(events);
    for (int i = 0; i < 150; ++i) {
        rig.DoStep();
        // Stops at the first step that differs, since the steps after it start from a different
        // state and would differ as a consequence.
        ASSERT_EQ(MainBodyRecord(rig), first[static_cast<size_t>(i)]) << "step " << i;
    }
}

} // namespace SkierControllerP2TestLocal
