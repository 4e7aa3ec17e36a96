#include "physics/JointP2.h"

#include "physics/BoxShapeP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyStateP2.h"
#include "PhysicsTestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>

namespace JointP2TestLocal {

using namespace Ro3;
using Ro3Test::IdentityMatrix;
using Ro3Test::NewBody;

namespace {

// A static or dynamic A at the origin and a dynamic B, both of unit mass and
// inertia, in a world without gravity.
struct JointFixture {
    explicit JointFixture(bool aStatic = true, const Vector3f& bPosition = Vector3f(0, 0, 0))
        : world(0.01f, 0.0f, 0.0f, 0.0f), shape(0.1f, 0.1f, 0.1f)
    {
        a = new RigidBodyP2(&shape, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), aStatic, 1);
        b = NewBody(shape, bPosition, 1);
        world.AddBody(a);
        world.AddBody(b);
    }

    // Only the anchor pair limited, no springs.
    JointP2* AnchorOnly(bool moveBodyA = true)
    {
        JointP2* joint = new JointP2(a, b, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, 0, 0, 0, moveBodyA);
        world.AddConstraint(joint);
        return joint;
    }

    PhysicsWorldP2 world;
    BoxShapeP2 shape;
    RigidBodyP2* a;
    RigidBodyP2* b;
};

} // namespace

TEST(JointP2, LimitsBelowOneCentimetreAreRaisedAndTheAnchorLimitIsOneCentimetre)
{
    struct Case {
        float given;
        float kept;
    };
    const Case cases[] = {{0.0f, 0.01f}, {0.005f, 0.01f}, {-1.0f, 0.01f}, {0.01f, 0.01f}, {0.5f, 0.5f},
                          {JointP2::LIMIT_OFF, JointP2::LIMIT_OFF}};
    for (const Case& c : cases) {
        JointP2 byArguments(nullptr, nullptr, c.given, c.given, c.given, 0, 0, 0, true);
        JointDescP2 description{};
        description.frameA = IdentityMatrix();
        description.frameB = IdentityMatrix();
        description.limits[0] = description.limits[1] = description.limits[2] = c.given;
        JointP2 byDescription(description);
        for (const JointP2* joint : {&byArguments, &byDescription}) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(joint->mLimits[i], c.kept) << c.given;
            EXPECT_EQ(joint->mLimits[3], 0.01f);
            EXPECT_EQ(joint->mSquaredLimits[0], c.kept * c.kept);
            EXPECT_FALSE(joint->mRigid);
            EXPECT_EQ(joint->mDamping, 0.0f);
            EXPECT_EQ(joint->mCachedStep, -1);
            EXPECT_TRUE(joint->IsEnabled());
            EXPECT_FALSE(joint->IsActive());
            EXPECT_TRUE(joint->mMoveBodyA);
        }
    }
    JointP2 plain;
    EXPECT_EQ(plain.mBodyA, nullptr);
    EXPECT_EQ(plain.mLimits[0], 0.01f);
    EXPECT_EQ(plain.mFrameB, IdentityMatrix());
    EXPECT_EQ(plain.mAxisForces[2], 0.0f);
}

TEST(JointP2, SpringsActBeyondFiveMillimetresWithFourTimesTheForceOfOneRepetition)
{
    struct Case {
        float separation;
        float axisForce;
        float expectedForce;
    };
    // B 0.1 along x: the x tips are 0.1 apart, a velocity change of 9.5 brings
    // them to 5 mm in one step; with unit mass the spring force is min(9.5, limit).
    const Case cases[] = {{0.1f, 2.0f, -8.0f}, {0.1f, 100.0f, -38.0f}, {0.005f, 100.0f, 0.0f},
                          {0.004f, 100.0f, 0.0f}, {0.1f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        JointFixture f(true, Vector3f(c.separation, 0, 0));
        JointP2* joint = new JointP2(f.a, f.b, 0.5f, 0.5f, 0.5f, c.axisForce, 0, 0, true);
        f.world.AddConstraint(joint);
        joint->ApplyForces(f.world);
        EXPECT_NEAR(f.b->mForce.x, c.expectedForce, 1e-4f) << c.separation << " " << c.axisForce;
        EXPECT_EQ(f.b->mForce.y, 0.0f);
        EXPECT_EQ(f.a->mForce, Vector3f(0, 0, 0));
        if (c.expectedForce != 0.0f) {
            EXPECT_NEAR(f.world.GetPassMaximum(), 9.5f, 1e-4f);
        }
    }
}

TEST(JointP2, SpringsAimAtTheSlackFromThePredictedSeparationLessTheVelocityAgain)
{
    struct Case {
        float separation;
        float velocity;
        float expectedForce;
    };
    // Four repetitions of f = min(|h|, 100) with unit mass, where
    // h = (d' · 0.005 / |d'| − d') / step − v and d' = d + v · step: the
    // relative velocity counts in the prediction and is taken off again.
    const Case cases[] = {
        {0.1f, 0.0f, -4.0f * 9.5f},
        // d' = 0.11: h = −10.5 − 1.
        {0.1f, 1.0f, -4.0f * 11.5f},
        // Within the slack now, but predicted 0.014 apart: h = −0.9 − 1.
        {0.004f, 1.0f, -4.0f * 1.9f},
        // 0.1 apart now, predicted 0.004 apart: within the slack, no force.
        {0.1f, -9.6f, 0.0f},
    };
    for (const Case& c : cases) {
        JointFixture f(true, Vector3f(c.separation, 0, 0));
        JointP2* joint = new JointP2(f.a, f.b, 0.5f, 0.5f, 0.5f, 100.0f, 0, 0, true);
        f.world.AddConstraint(joint);
        f.b->mLinearMomentum = Vector3f(c.velocity, 0, 0);
        joint->ApplyForces(f.world);
        EXPECT_NEAR(f.b->mForce.x, c.expectedForce, 1e-3f) << c.separation << " " << c.velocity;
        EXPECT_EQ(f.b->mForce.y, 0.0f);
        EXPECT_EQ(f.b->mForce.z, 0.0f);
    }
}

TEST(JointP2, SwitchedOffPairsGetNoCorrectionButTheirSpringsStillAct)
{
    JointFixture f(true, Vector3f(0.2f, 0, 0));
    JointP2* joint = new JointP2(f.a, f.b, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, 1.0f, 0, 0, true);
    joint->mLimits[3] = JointP2::LIMIT_OFF;
    f.world.AddConstraint(joint);
    joint->Solve(f.world, 0, 3);
    EXPECT_EQ(f.b->mLinearMomentum, Vector3f(0, 0, 0));
    joint->ApplyForces(f.world);
    EXPECT_FLOAT_EQ(f.b->mForce.x, -4.0f);
}

TEST(JointP2, CorrectionsBringPairsBackToTheirLimitInOneStep)
{
    JointFixture f(true, Vector3f(0.1f, 0, 0));
    JointP2* joint = f.AnchorOnly();
    joint->Solve(f.world, 0, 3);
    // 0.1 apart with a limit of 0.01: a velocity change of 9 along -x.
    EXPECT_NEAR(f.b->mLinearMomentum.x, -9.0f, 1e-4f);
    EXPECT_EQ(f.b->mAngularMomentum, Vector3f(0, 0, 0));
    EXPECT_NEAR(f.world.GetPassMaximum(), 9.0f, 1e-4f);
    // The pair is now predicted to end the step at its limit.
    const Vector3f predicted = joint->mSeparations[3] + f.b->mLinearMomentum * 0.01f;
    EXPECT_NEAR(predicted.Length(), 0.01f, 1e-6f);
    EXPECT_EQ(f.a->mLinearMomentum, Vector3f(0, 0, 0));
}

TEST(JointP2, CorrectionsTakeTheRelativeVelocityOffASecondTime)
{
    struct Case {
        float velocity;
        float momentumAfter;
    };
    // d' = 0.1 + v · 0.01 and h = (d' · 0.01 / |d'| − d') · 100 − v: the
    // prediction already holds the velocity, and it is subtracted once more, so
    // only a pair at rest ends the step at its limit.
    const Case cases[] = {{0.0f, -9.0f}, {1.0f, 1.0f - 11.0f}, {-5.0f, -5.0f + 1.0f}};
    for (const Case& c : cases) {
        JointFixture f(true, Vector3f(0.1f, 0, 0));
        JointP2* joint = f.AnchorOnly();
        f.b->mLinearMomentum = Vector3f(c.velocity, 0, 0);
        joint->Solve(f.world, 0, 3);
        EXPECT_NEAR(f.b->mLinearMomentum.x, c.momentumAfter, 1e-3f) << c.velocity;
        EXPECT_EQ(f.b->mLinearMomentum.y, 0.0f);
        EXPECT_NEAR(f.world.GetPassMaximum(), std::fabs(c.momentumAfter - c.velocity), 1e-3f) << c.velocity;
    }
}

TEST(JointP2, SleepersWakeOnlyForCorrectionsAboveOneTenth)
{
    struct Case {
        float separation;
        bool wakes;
    };
    // Steps of 5 s, an anchor limit of 0.5 and B 1 m from A: the correction is
    // (0.5 − 1) · 0.2 = −0.1 exactly. A stays movable, so every case takes its
    // impulse and shows the correction in the pass maximum.
    const Case cases[] = {{1.0f, false}, {1.0005f, true}, {0.75f, false}, {2.0f, true}};
    for (const Case& c : cases) {
        PhysicsWorldP2 world(5.0f, 0.0f, 0.0f, 0.0f);
        BoxShapeP2 shape(0.1f, 0.1f, 0.1f);
        RigidBodyP2* a = NewBody(shape, Vector3f(0, 0, 0), 1);
        RigidBodyP2* b = NewBody(shape, Vector3f(c.separation, 0, 0), 1);
        world.AddBody(a);
        world.AddBody(b);
        world.PutToSleep(b, 1);
        ASSERT_TRUE(b->mSleeping);
        JointP2* joint =
            new JointP2(a, b, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, JointP2::LIMIT_OFF, 0, 0, 0, true);
        joint->mLimits[3] = 0.5f;
        world.AddConstraint(joint);
        joint->Solve(world, 0, 3);
        const float correction = (c.separation - 0.5f) * 0.2f;
        if (c.separation == 1.0f)
            ASSERT_EQ(world.GetPassMaximum(), 0.1f);
        else
            EXPECT_NEAR(world.GetPassMaximum(), correction, 1e-6f) << c.separation;
        EXPECT_EQ(b->mSleeping, !c.wakes) << c.separation;
        EXPECT_NE(a->mLinearMomentum.x, 0.0f) << c.separation;
    }
}

TEST(JointP2, LargeCorrectionsWakeSleepersAndAreLimitedToTwentyFive)
{
    struct Case {
        float separation;
        bool wakes;
        float momentum;
    };
    // Velocity change (separation - 0.01) / 0.01: 0.05 stays asleep, 1 wakes, 99 is limited.
    const Case cases[] = {{0.0105f, false, 0.0f}, {0.02f, true, -1.0f}, {1.0f, true, -25.0f}};
    for (const Case& c : cases) {
        JointFixture f(true, Vector3f(c.separation, 0, 0));
        f.world.PutToSleep(f.b, 0);
        ASSERT_TRUE(f.b->mSleeping);
        JointP2* joint = f.AnchorOnly();
        f.b->AttachConstraint(joint);
        joint->Solve(f.world, 0, 3);
        EXPECT_EQ(f.b->mSleeping, !c.wakes) << c.separation;
        EXPECT_NEAR(f.b->mLinearMomentum.x, c.momentum, 1e-3f) << c.separation;
    }
}

TEST(JointP2, StaticAAndSleepingBApplyNothingAndMayDeactivate)
{
    JointFixture f(true, Vector3f(0.0105f, 0, 0));
    f.world.PutToSleep(f.b, 0);
    JointP2* joint = new JointP2(f.a, f.b, 0.01f, 0.01f, 0.01f, 50.0f, 50.0f, 50.0f, true);
    joint->mDamping = 0.0f;
    f.world.AddConstraint(joint);
    EXPECT_TRUE(joint->CanDeactivate());
    EXPECT_FALSE(joint->CanActivate());
    joint->ApplyForces(f.world);
    joint->Solve(f.world, 0, 3);
    EXPECT_EQ(f.b->mForce, Vector3f(0, 0, 0));
    EXPECT_EQ(f.b->mLinearMomentum, Vector3f(0, 0, 0));
    EXPECT_TRUE(f.b->mSleeping);
    f.world.WakeUp(f.b);
    EXPECT_FALSE(joint->CanDeactivate());
    EXPECT_TRUE(joint->CanActivate());
}

TEST(JointP2, DampingBrakesTheRelativeMotion)
{
    struct Case {
        bool moveBodyA;
        float forceOnA;
        float forceOnB;
    };
    // Relative velocity 1, keeps 0.6 of it: 0.4 over (1/mB + 1/mA) · step, or 1/mB · step.
    const Case cases[] = {{true, -20.0f, 20.0f}, {false, 0.0f, 40.0f}};
    for (const Case& c : cases) {
        JointFixture f(false, Vector3f(0, 0, 0));
        JointP2* joint = new JointP2(f.a, f.b, 1.0f, 1.0f, 1.0f, 0, 0, 0, c.moveBodyA);
        joint->mDamping = 1.0f;
        f.world.AddConstraint(joint);
        f.a->mLinearMomentum = Vector3f(1, 0, 0);
        joint->ApplyForces(f.world);
        EXPECT_FLOAT_EQ(f.a->mForce.x, c.forceOnA) << c.moveBodyA;
        EXPECT_FLOAT_EQ(f.b->mForce.x, c.forceOnB) << c.moveBodyA;
    }
}

TEST(JointP2, WithMoveBodyAClearAIsNeverChanged)
{
    JointFixture f(false, Vector3f(0.3f, 0.1f, 0));
    JointP2* joint = new JointP2(f.a, f.b, 0.01f, 0.01f, 0.01f, 5.0f, 5.0f, 5.0f, false);
    joint->mDamping = 2.0f;
    f.world.AddConstraint(joint);
    f.a->mLinearMomentum = Vector3f(0.5f, 0, 0);
    f.a->mAngularMomentum = Vector3f(0, 0.2f, 0);
    for (int i = 0; i < 20; ++i)
        f.world.Step(false);
    EXPECT_NE(f.b->mPosition, Vector3f(0.3f, 0.1f, 0));
    EXPECT_EQ(f.a->mLinearMomentum, Vector3f(0.5f, 0, 0));
    EXPECT_EQ(f.a->mAngularMomentum, Vector3f(0, 0.2f, 0));
    EXPECT_EQ(f.a->mForce, Vector3f(0, 0, 0));
    EXPECT_EQ(f.a->mTorque, Vector3f(0, 0, 0));
}

TEST(JointP2, RigidJointsPlaceBOnAWithItsMotion)
{
    JointFixture f(false, Vector3f(5, 5, 5));
    JointP2* joint = f.AnchorOnly();
    joint->mRigid = true;
    joint->mAnchorA = Vector3f(1, 0, 0);
    joint->mAnchorB = Vector3f(0, 0, 0.5f);
    joint->mFrameB = Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.5f);
    f.a->mPosition = Vector3f(2, 0, 0);
    f.a->mLinearMomentum = Vector3f(0, 3, 0);
    f.a->mAngularMomentum = Vector3f(0, 0, 1);
    f.b->mMass = 2.0f;
    joint->ApplyForces(f.world);
    EXPECT_EQ(f.b->mForce, Vector3f(0, 0, 0));
    joint->Solve(f.world, 0, 3);
    const Matrix3f expectedR = joint->mFrameB.Transpose();
    EXPECT_EQ(f.b->mOrientation, expectedR);
    const Vector3f expectedPosition = Vector3f(3, 0, 0) - expectedR * Vector3f(0, 0, 0.5f);
    EXPECT_EQ(f.b->mPosition, expectedPosition);
    // ω = (0, 0, 1): B's velocity is A's plus ω × (B − A), times B's mass.
    const Vector3f lever = expectedPosition - Vector3f(2, 0, 0);
    EXPECT_EQ(f.b->mLinearMomentum, (Vector3f(0, 3, 0) + Vector3f(0, 0, 1).Cross(lever)) * 2.0f);
    // B's spin: ω carried through B's inertia and its orientation before the move.
    EXPECT_EQ(f.b->mAngularMomentum, (expectedR * IdentityMatrix() * IdentityMatrix()) * Vector3f(0, 0, 1));
}

TEST(JointP2, RigidPlacementFollowsEveryChangeOfItsInputs)
{
    JointFixture f(false, Vector3f(5, 5, 5));
    JointP2* joint = f.AnchorOnly();
    joint->mRigid = true;
    joint->mAnchorA = Vector3f(1, 0, 0);
    joint->mAnchorB = Vector3f(0, 0, 0.5f);
    joint->mFrameB = Matrix3f::FromAxisAngle(Vector3f(0, 1, 0), 0.5f);
    f.a->mAngularMomentum = Vector3f(0, 0, 1);
    f.b->mOrientationTranspose = Matrix3f::FromAxisAngle(Vector3f(1, 0, 0), 0.2f);
    const Matrix3f turn = Matrix3f::FromAxisAngle(Vector3f(0.6f, 0.0f, 0.8f), 0.3f);
    // Each change of an input in turn, then the same inputs again: every pass
    // must give what the formula gives for the inputs of that moment.
    const std::function<void()> changes[] = {
        [] {},
        [&] { f.a->mOrientation = turn; },
        [&] { f.a->mPosition = Vector3f(2, -1, 0.5f); },
        [&] { joint->mFrameA = turn.Transpose(); },
        [&] { joint->mFrameB = turn; },
        [&] { joint->mAnchorA = Vector3f(0, 0.25f, 0); },
        [&] { joint->mAnchorB = Vector3f(-0.5f, 0, 0); },
        [&] { f.b->mBodyInertia = Matrix3f(2, 0, 0, 0, 3, 0, 0, 0, 4); },
        [&] { f.b->mOrientationTranspose = turn; },
        [&] { f.a->mAngularMomentum = Vector3f(0.5f, 1, 0); },
        [&] { f.a->mOrientation.m[4] = -0.0f * f.a->mOrientation.m[4]; },
        [] {},
    };
    for (size_t i = 0; i < sizeof(changes) / sizeof(changes[0]); ++i) {
        changes[i]();
        f.b->mOrientation = Matrix3f(9, 9, 9, 9, 9, 9, 9, 9, 9);
        f.b->mPosition = Vector3f(9, 9, 9);
        joint->Solve(f.world, 0, 3);
        const RigidBodyP2& a = *f.a;
        const Matrix3f orientation = a.mOrientation * joint->mFrameA * joint->mFrameB.Transpose();
        const Vector3f position = (a.mOrientation * joint->mAnchorA + a.mPosition) - orientation * joint->mAnchorB;
        const Vector3f spin = a.mWorldInverseInertia * a.mAngularMomentum;
        ASSERT_EQ(f.b->mOrientation, orientation) << i;
        ASSERT_EQ(f.b->mPosition, position) << i;
        ASSERT_EQ(f.b->mLinearMomentum,
                  (a.mLinearMomentum * a.mInverseMass + spin.Cross(position - a.mPosition)) * f.b->mMass)
            << i;
        ASSERT_EQ(f.b->mAngularMomentum,
                  (orientation * f.b->mBodyInertia * f.b->mOrientationTranspose) * spin)
            << i;
    }
}

TEST(JointP2, MassMatricesAreThoseOfTheOffsetsOfTheLatestRefresh)
{
    JointFixture f(false, Vector3f(0.5f, 0, 0));
    JointP2* joint = f.AnchorOnly();
    joint->mAnchorA = Vector3f(0.2f, 0.1f, 0);
    joint->mAnchorB = Vector3f(0, -0.3f, 0.1f);
    f.b->mOrientation = Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), 0.4f);
    f.b->mOrientationTranspose = f.b->mOrientation.Transpose();
    f.b->mWorldInverseInertia = Matrix3f(0.5f, 0, 0, 0, 2, 0, 0, 0, 1);
    const auto skew = [](const Vector3f& r) { return Matrix3f(0.0f, -r.z, r.y, r.z, 0.0f, -r.x, -r.y, r.x, 0.0f); };
    for (uint32_t count = 0; count < 3; ++count) {
        f.world.SetStepCount(count);
        // Apart beyond the anchor limit: the correction needs both mass matrices.
        f.b->mPosition = Vector3f(0.5f + 0.25f * static_cast<float>(count), 0, 0);
        f.b->mOrientation = Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), 0.4f + 0.3f * static_cast<float>(count));
        joint->mAnchorA = Vector3f(0.2f, 0.1f * static_cast<float>(count + 1), 0);
        f.a->mLinearMomentum = Vector3f(0, 0, 0);
        f.b->mLinearMomentum = Vector3f(0, 0, 0);
        joint->Solve(f.world, 0, 3);
        ASSERT_NE(f.b->mLinearMomentum, Vector3f(0, 0, 0)) << count;
        EXPECT_EQ(joint->mMassMatricesA[3], joint->mVelocityMatricesA[3] * skew(joint->mOffsetsA[3])) << count;
        EXPECT_EQ(joint->mMassMatricesB[3], joint->mVelocityMatricesB[3] * skew(joint->mOffsetsB[3])) << count;
        Matrix3f negated = skew(joint->mOffsetsB[3]);
        for (float& value : negated.m)
            value = -value;
        EXPECT_EQ(joint->mVelocityMatricesB[3], negated * f.b->mWorldInverseInertia) << count;
    }
    // The public refresh makes every switched-on pair's matrices at once.
    f.world.SetStepCount(7);
    f.b->mPosition = Vector3f(0.1f, 0.2f, 0.3f);
    joint->UpdateWorldPoints();
    EXPECT_EQ(joint->mMassMatricesB[3], joint->mVelocityMatricesB[3] * skew(joint->mOffsetsB[3]));
    EXPECT_EQ(joint->mMassMatricesA[3], joint->mVelocityMatricesA[3] * skew(joint->mOffsetsA[3]));
}

TEST(JointP2, ForcesUseTheDataOfTheLastRefreshUntilTheStepCountChanges)
{
    JointFixture f(true, Vector3f(0.1f, 0, 0));
    JointP2* joint = new JointP2(f.a, f.b, 0.5f, 0.5f, 0.5f, 100.0f, 0, 0, true);
    joint->mLimits[3] = JointP2::LIMIT_OFF;
    f.world.AddConstraint(joint);
    joint->Solve(f.world, 0, 3);
    EXPECT_EQ(f.b->mLinearMomentum, Vector3f(0, 0, 0));
    EXPECT_EQ(joint->mCachedStep, 0);
    EXPECT_FLOAT_EQ(joint->mSeparations[0].x, 0.1f);
    // Moved without the count changing: the old separation still counts.
    f.b->mPosition = Vector3f(0.3f, 0, 0);
    joint->ApplyForces(f.world);
    EXPECT_NEAR(f.b->mForce.x, -38.0f, 1e-4f);
    f.world.SetStepCount(1);
    f.b->mForce = Vector3f(0, 0, 0);
    joint->ApplyForces(f.world);
    EXPECT_EQ(joint->mCachedStep, 1);
    EXPECT_FLOAT_EQ(joint->mSeparations[0].x, 0.3f);
    EXPECT_NEAR(f.b->mForce.x, -4.0f * 29.5f, 1e-3f);
}

TEST(JointP2, AJointHoldsTwoBodiesTogetherThroughSteps)
{
    PhysicsWorldP2 world(0.01f, 0.0f, -5.41f, 0.0f);
    BoxShapeP2 shape(0.1f, 0.1f, 0.1f);
    RigidBodyP2* fixed = new RigidBodyP2(&shape, IdentityMatrix(), 1.0f, Vector3f(0, 0, 0), IdentityMatrix(), true, 1);
    RigidBodyP2* hanging = NewBody(shape, Vector3f(0, 0, 0), 1);
    world.AddBody(fixed);
    world.AddBody(hanging);
    JointP2* joint = new JointP2(fixed, hanging, 0.01f, 0.01f, 0.01f, 0, 0, 0, true);
    world.AddConstraint(joint);
    for (int i = 0; i < 200; ++i)
        world.Step(false);
    // Gravity pulls it down, the anchor limit holds it within about a centimetre.
    EXPECT_LT(hanging->mPosition.y, 0.0f);
    EXPECT_GT(hanging->mPosition.y, -0.02f);
}

TEST(JointP2, AStepCacheTakenBackGivesTheNextStepTheForcesOfTheRunItWasTakenFrom)
{
    // The forces at the start of a step read the world data the last step
    // worked out (the step number still matches). A joint taken back to the
    // end of step 1, its step data with it, gives the forces the run that
    // went on from step 1 gave, bit for bit.
    const auto make = [](JointFixture& f) {
        f.b->mLinearMomentum = Vector3f(3.0f, -1.0f, 0.5f);
        f.b->mAngularMomentum = Vector3f(0.2f, 0.7f, -0.4f);
        JointP2* joint = new JointP2(f.a, f.b, 0.02f, 0.02f, 0.02f, 40.0f, 25.0f, 10.0f, true);
        f.world.AddConstraint(joint);
        return joint;
    };
    JointFixture straight(true, Vector3f(0.1f, 0.05f, 0.0f));
    JointP2* straightJoint = make(straight);
    straight.world.Step(false);
    JointFixture rewound(true, Vector3f(0.1f, 0.05f, 0.0f));
    JointP2* rewoundJoint = make(rewound);
    rewound.world.Step(false);
    RigidBodyStateP2 body;
    rewound.b->SaveState(body);
    JointP2::StepCache cache;
    rewoundJoint->SaveStepCache(cache);
    const Vector3f anchor = rewoundJoint->mAnchorA;
    for (int32_t i = 0; i < 3; ++i)
        rewound.world.Step(false);
    rewoundJoint->mAnchorA = Vector3f(0.05f, 0.0f, 0.0f);
    rewound.world.SetStepCount(1);
    rewound.b->RestoreState(body);
    rewoundJoint->RestoreStepCache(cache);
    EXPECT_EQ(rewoundJoint->mAnchorA, anchor);

    straight.b->mForce = rewound.b->mForce = Vector3f(0, 0, 0);
    straight.b->mTorque = rewound.b->mTorque = Vector3f(0, 0, 0);
    straightJoint->ApplyForces(straight.world);
    rewoundJoint->ApplyForces(rewound.world);
    EXPECT_NE(straight.b->mForce, Vector3f(0, 0, 0));
    EXPECT_EQ(std::memcmp(&straight.b->mForce, &rewound.b->mForce, sizeof(Vector3f)), 0);
    EXPECT_EQ(std::memcmp(&straight.b->mTorque, &rewound.b->mTorque, sizeof(Vector3f)), 0);
}

TEST(JointP2, ARigidJointMadeLooseReadsTheDataOfThePoseItsRefreshSaw)
{
    // A joint refreshes its world data in its first use at each step count,
    // rigid or not. One that is rigid then and loose later at the same count
    // works with the data of the pose of that refresh, as a joint that was
    // loose all along does: through the forces, through a solver pass, and
    // after its step data was kept and taken back.
    enum class Way { Forces, Solve, CacheTakenBack };
    for (const Way way : {Way::Forces, Way::Solve, Way::CacheTakenBack}) {
        const auto make = [](JointFixture& f) {
            f.b->mLinearMomentum = Vector3f(3.0f, -1.0f, 0.5f);
            f.b->mAngularMomentum = Vector3f(0.2f, 0.7f, -0.4f);
            JointP2* joint = new JointP2(f.a, f.b, 0.02f, 0.02f, 0.02f, 40.0f, 25.0f, 10.0f, true);
            joint->mAnchorB = Vector3f(0.01f, 0.02f, -0.03f);
            f.world.AddConstraint(joint);
            return joint;
        };
        JointFixture loose(true, Vector3f(0.1f, 0.05f, 0.0f));
        JointP2* looseJoint = make(loose);
        JointFixture rigid(true, Vector3f(0.1f, 0.05f, 0.0f));
        JointP2* rigidJoint = make(rigid);
        rigidJoint->mRigid = true;

        // The refresh at count 0: the loose joint's through its forces, the
        // rigid one's through its pass, which places B; B is put back.
        looseJoint->ApplyForces(loose.world);
        RigidBodyStateP2 before;
        rigid.b->SaveState(before);
        rigidJoint->Solve(rigid.world, 0, 3);
        ASSERT_NE(rigid.b->mPosition, Vector3f(0.1f, 0.05f, 0.0f)) << static_cast<int>(way);
        rigid.b->RestoreState(before);
        JointP2::StepCache cache;
        rigidJoint->SaveStepCache(cache);
        if (way == Way::CacheTakenBack) {
            // Another count, other poses, then back to the kept step.
            rigid.world.SetStepCount(1);
            rigid.b->mPosition = Vector3f(-0.2f, 0.4f, 0.1f);
            rigidJoint->Solve(rigid.world, 0, 3);
            rigid.b->RestoreState(before);
            rigid.world.SetStepCount(0);
            rigidJoint->RestoreStepCache(cache);
        }

        // Both B move on at the same count; the joint turns loose.
        for (JointFixture* f : {&loose, &rigid}) {
            f->b->mPosition = Vector3f(0.3f, -0.1f, 0.05f);
            f->b->mOrientation = Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), 0.5f);
            f->b->mOrientationTranspose = f->b->mOrientation.Transpose();
            f->b->mForce = Vector3f(0, 0, 0);
            f->b->mTorque = Vector3f(0, 0, 0);
        }
        rigidJoint->mRigid = false;
        if (way == Way::Solve) {
            looseJoint->Solve(loose.world, 0, 3);
            rigidJoint->Solve(rigid.world, 0, 3);
            EXPECT_NE(loose.b->mLinearMomentum, Vector3f(3.0f, -1.0f, 0.5f));
        } else {
            looseJoint->ApplyForces(loose.world);
            rigidJoint->ApplyForces(rigid.world);
            EXPECT_NE(loose.b->mForce, Vector3f(0, 0, 0));
        }
        EXPECT_EQ(std::memcmp(&loose.b->mForce, &rigid.b->mForce, sizeof(Vector3f)), 0) << static_cast<int>(way);
        EXPECT_EQ(std::memcmp(&loose.b->mTorque, &rigid.b->mTorque, sizeof(Vector3f)), 0) << static_cast<int>(way);
        EXPECT_EQ(std::memcmp(&loose.b->mLinearMomentum, &rigid.b->mLinearMomentum, sizeof(Vector3f)), 0)
            << static_cast<int>(way);
        EXPECT_EQ(std::memcmp(&loose.b->mAngularMomentum, &rigid.b->mAngularMomentum, sizeof(Vector3f)), 0)
            << static_cast<int>(way);
        EXPECT_EQ(std::memcmp(looseJoint->mSeparations, rigidJoint->mSeparations, sizeof(looseJoint->mSeparations)),
                  0)
            << static_cast<int>(way);
    }
}

} // namespace JointP2TestLocal
