/*
 * Checks how SkierControllerP2 turns its state into animation weights, by writing its fields or
 * driving its steps and reading the mixer's layers back. The base animations form a ground grid of
 * 36 clips over lean, stance, lateral and turn, followed by an air grid; together they carry
 * mBaseWeight. UpdateBlendParameters filters and clamps the coordinates, and SetBlendGrid spreads
 * the weight over the neighbouring grid positions. Gate and finish animations fade in by taking
 * weight from the base grid.
 */
#include "physics/skier/SkierControllerP2.h"

#include "physics/HeightMapPolySoupP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "scene/animation/Mixer.h"
#include "SkierRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace SkierControllerP2BlendingTestLocal {

using namespace Ro3;
using Ro3Test::SkierRig;

// The weight of the layer playing the clip, or -1 when none plays it.
float LayerWeight(const Mixer& mixer, int32_t index)
{
    // The first matching layer wins. The -1 for a missing layer lies outside the range of real
    // weights, so a clip that does not play spoils a sum of weights instead of passing as 0.
    for (int32_t i = 0; i < mixer.GetLayerCount(); ++i)
        if (mixer.GetLayer(i).AnimationIndex == index)
            return mixer.GetLayer(i).Weight;
    return -1.0f;
}

// Turn and lateral have two positions, stance and lean three, which makes 2 * 2 * 3 * 3 = 36 clips
// with turn running fastest. Lean 2 with lateral 1, for example, is 2 + 24 = 26, and the last clip
// is 1 + 2 + 8 + 24 = 35.
int32_t GroundIndex(int32_t lean, int32_t stance, int32_t lateral, int32_t turn)
{
    return turn + 2 * lateral + 4 * stance + 12 * lean;
}

// Places the skier at rest, a tenth of a metre above the slope at z = 10. ResetPose also puts the
// controller into the racing state.
std::unique_ptr<SkierRig> RacingRig()
{
    std::unique_ptr<SkierRig> rig(new SkierRig());
    Matrix3f identity;
    identity.MakeIdentity();
    rig->GetController()->ResetPose(Vector3f(0.0f, SkierRig::SlopeHeight(10.0f) + 0.1f, 10.0f), identity,
                                    Vector3f(0.0f, 0.0f, 0.0f));
    return rig;
}

TEST(SkierControllerP2Blending, EveryBaseAnimationLoopsFromTheStart)
{
    SkierRig rig;
    const Mixer& mixer = *rig.GetController()->GetMixer();
    for (int32_t i = 0; i < SkierRig::kBaseCount; ++i) {
        EXPECT_TRUE(mixer.IsAnimationPlaying(i)) << i;
        // GetLayer takes a layer's position, not an animation index, so this looks at the first
        // kBaseCount layers.
        EXPECT_TRUE(mixer.GetLayer(i).Loop);
    }
    EXPECT_FALSE(mixer.IsAnimationPlaying(SkierRig::kBaseCount));
}

TEST(SkierControllerP2Blending, LeanOfOneGivesTheLastPositionAlmostAllTheWeight)
{
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    const Mixer& mixer = *c.GetMixer();
    // SetBlendGrid scales the weights by the base weight, so it has to be set before the call.
    c.mBaseWeight = 1.0f;
    c.SetBlendGrid(1.0f, 0.0f, 0.5f, 0.0f, 0.0f);
    // Both lateral positions are added up because lateral 0.5 halves the weight of every lean
    // position between them. Stance 0 and turn 0 stay wholly on their first positions.
    const float last = LayerWeight(mixer, GroundIndex(2, 0, 0, 0)) + LayerWeight(mixer, GroundIndex(2, 0, 1, 0));
    const float before = LayerWeight(mixer, GroundIndex(1, 0, 0, 0)) + LayerWeight(mixer, GroundIndex(1, 0, 1, 0));
    EXPECT_NEAR(last, 0.999f, 1e-5f);
    EXPECT_NEAR(before, 0.001f, 1e-5f);
    // Lateral 0.5 splits each between the two lateral positions.
    EXPECT_NEAR(LayerWeight(mixer, GroundIndex(2, 0, 0, 0)), LayerWeight(mixer, GroundIndex(2, 0, 1, 0)), 1e-7f);
    EXPECT_EQ(LayerWeight(mixer, GroundIndex(0, 0, 0, 0)), 0.0f);
}

TEST(SkierControllerP2Blending, GridWeightsSumToTheBaseWeightAndAirTakesItFromTheGround)
{
    struct Case {
        float lean, stance, lateral, turn, air, base;
    };
    // The second case leaves 0.75 on the ground and puts 0.25 in the air. The third gives the
    // ground nothing and the air the whole base weight of 0.6; in the last one a base weight of 0
    // silences both grids.
    const Case cases[] = {{0.3f, 0.6f, 0.7f, 0.4f, 0.0f, 1.0f}, {0.5f, 0.85f, 0.5f, 0.0f, 0.25f, 1.0f},
                          {1.0f, 1.0f, 1.0f, 0.7f, 1.0f, 0.6f}, {0.0f, 0.1f, 0.5f, 0.2f, 0.5f, 0.0f}};
    for (const Case& test : cases) {
        // A new rig for each case keeps the weights of the case before out of the sums.
        SkierRig rig;
        SkierControllerP2& c = *rig.GetController();
        const Mixer& mixer = *c.GetMixer();
        c.mBaseWeight = test.base;
        c.SetBlendGrid(test.lean, test.stance, test.lateral, test.turn, test.air);
        float ground = 0.0f;
        for (int32_t i = 0; i < 36; ++i)
            ground += LayerWeight(mixer, i);
        float air = 0.0f;
        for (int32_t i = SkierRig::kAirGridBase; i < SkierRig::kBaseCount; ++i)
            air += LayerWeight(mixer, i);
        EXPECT_NEAR(ground, (1.0f - test.air) * test.base, 1e-5f);
        EXPECT_NEAR(air, test.air * test.base, 1e-5f);
        if (test.air == 1.0f) {
            // With the air at exactly 1 the ground weights have to be exactly 0, not merely small.
            for (int32_t i = 0; i < 36; ++i)
                EXPECT_EQ(LayerWeight(mixer, i), 0.0f) << i;
        }
    }
}

TEST(SkierControllerP2Blending, CoordinatesThatAreNotNumbersOrBelowTheGridTakeTheFirstPosition)
{
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    const Mixer& mixer = *c.GetMixer();
    c.mBaseWeight = 1.0f;
    // NaN compares false with everything, so a clamp written with plain comparisons can let it
    // through. Here it has to end on position 0, like the negative coordinates, which leaves one
    // clip with the whole weight.
    c.SetBlendGrid(std::nanf(""), -0.5f, std::nanf(""), -1.0f, 0.0f);
    float ground = 0.0f;
    for (int32_t i = 0; i < 36; ++i) {
        // Stops at the first bad weight, before a NaN spreads into the sum and hides which clip it
        // came from.
        ASSERT_TRUE(std::isfinite(LayerWeight(mixer, i))) << i;
        ground += LayerWeight(mixer, i);
    }
    EXPECT_NEAR(ground, 1.0f, 1e-6f);
    EXPECT_EQ(LayerWeight(mixer, GroundIndex(0, 0, 0, 0)), 1.0f);
}

TEST(SkierControllerP2Blending, StanceBlendRunsThroughTheMiddleToTheUpperValue)
{
    struct Case {
        float stance;
        float blend;
    };
    // The lower half bends: 0.25 already gives 0.525, three quarters of the middle value 0.7. The
    // upper half is straight, so 0.75 gives 0.775, halfway between 0.7 and 0.85.
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 0.525f}, {0.5f, 0.7f}, {0.75f, 0.775f}, {1.0f, 0.85f}};
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    for (const Case& test : cases) {
        c.mStance = test.stance;
        EXPECT_NEAR(c.GetStanceBlend(), test.blend, 1e-6f) << test.stance;
    }
}

TEST(SkierControllerP2Blending, ParametersAreClampedAndLateralNeverFallsBelowOneHalf)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    c.mSmoothedGrip = 0.0f;
    c.mLateral = 0.2f;
    c.mTurn = 0.95f;
    c.mAir = 3.0f;
    c.mStance = 0.0f;
    c.UpdateBlendParameters();
    // The filter alone would give 0.97 * 0.2 + 0.03 * 0 = 0.194; the lower bound raises it to 0.5.
    EXPECT_EQ(c.mLateral, 0.5f);
    EXPECT_EQ(c.mTurn, 0.7f);
    EXPECT_GE(c.mAir, 0.0f);
    EXPECT_LE(c.mAir, 1.0f);
    // Stance 0 gives blend 0, raised to the floor 0.1.
    EXPECT_EQ(c.mStanceBlend, 0.1f);
    const Mixer& mixer = *c.GetMixer();
    // The turn of 0.7 lies between the two turn positions, so both are added up for each lateral
    // position. At lateral 0.5 the two sums should balance.
    const float lower = LayerWeight(mixer, GroundIndex(1, 0, 0, 1)) + LayerWeight(mixer, GroundIndex(1, 0, 0, 0));
    const float upper = LayerWeight(mixer, GroundIndex(1, 0, 1, 1)) + LayerWeight(mixer, GroundIndex(1, 0, 1, 0));
    EXPECT_NEAR(lower, upper, 0.05f);
}

TEST(SkierControllerP2Blending, InTheAirTheAirWeightRisesAndALandingSoonRaisesTheStanceBlend)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    // Two metres above the slope, falling fast onto it.
    body.mPosition.y += 2.0f;
    // Bodies store momentum, so a velocity is multiplied by the mass. Two metres at 6 m/s take
    // about a third of a second, inside the bounds checked below even when gravity shortens the
    // fall.
    body.mLinearMomentum = Vector3f(0.0f, -6.0f, 0.0f) * body.mMass;
    c.mGroundContact = false;
    c.mAir = 0.0f;
    c.mStanceBlend = 0.2f;
    const SkierControllerP2::Landing landing = c.PredictLanding();
    ASSERT_TRUE(landing.found);
    EXPECT_GT(landing.time, 0.2f);
    EXPECT_LT(landing.time, 0.5f);
    EXPECT_FALSE(landing.slow);
    c.UpdateBlendParameters();
    // One update in the air adds 0.02 to the air weight.
    EXPECT_NEAR(c.mAir, 0.02f, 1e-7f);
    EXPECT_EQ(c.mStanceBlend, 0.5f);
    // Slowly sinking: no landing soon enough to prepare for, the stance decides.
    body.mLinearMomentum = Vector3f(0.0f, -0.5f, 0.0f) * body.mMass;
    EXPECT_TRUE(c.PredictLanding().slow);
    // A stance of 0.5 corresponds to a stance blend of 0.7. The blend therefore leaves the 0.5 of
    // the landing above and shows that the stance is in charge again.
    c.mStance = 0.5f;
    c.UpdateBlendParameters();
    EXPECT_NEAR(c.mStanceBlend, 0.7f, 1e-6f);
    // Rising: no landing ahead.
    body.mLinearMomentum = Vector3f(0.0f, 4.0f, 0.0f) * body.mMass;
    EXPECT_FALSE(c.PredictLanding().found);
}

TEST(SkierControllerP2Blending, LeanTargetAndLateralFollowThroughTheirLowPassFilters)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    // Upright, without sideways acceleration: the target lean is straight up.
    c.mFilteredAcceleration = Vector3f(0.0f, 9.81f, 0.0f);
    const float upright = Mathf::PI / 2.0f;
    struct Case {
        float filtered;
        float lateral;
        float grip;
    };
    const Case cases[] = {{1.0f, 0.6f, -0.9f}, {2.2f, 0.9f, 0.1f}, {upright, 0.55f, 2.0f}};
    for (const Case& test : cases) {
        c.mFilteredLeanTarget = test.filtered;
        c.mLateral = test.lateral;
        c.mSmoothedGrip = test.grip;
        c.UpdateBlendParameters();
        // Starting from 1.0 the filter gives 0.94 + 0.06 * 1.571 = 1.034.
        const float filtered = 0.94f * test.filtered + 0.06f * upright;
        EXPECT_NEAR(c.mFilteredLeanTarget, filtered, 1e-6f) << test.filtered;
        // The lean is the filtered target against the body's own tilt about its side axis.
        const Vector3f x = rig->GetMainBody()->mOrientation.GetColumn(0);
        const Vector3f y = rig->GetMainBody()->mOrientation.GetColumn(1);
        Vector3f side(x.x, 0.0f, x.z);
        side.Normalize();
        const float tilt = std::atan2(y.y, side.Dot(y));
        // The body's own tilt maps to 0.5, and 45 degrees to either side reach 0 or 1. For an
        // upright body the filtered 1.034 gives (1.034 - 1.571) / 0.785 * 0.5 + 0.5 = 0.158.
        const float lean = (filtered - tilt) / (Mathf::PI / 4.0f) * 0.5f + 0.5f;
        EXPECT_NEAR(c.mLean, std::min(std::max(lean, 0.0f), 1.0f), 1e-5f) << test.filtered;
        // The grip enters by its size, so both slip directions push the lateral coordinate up. The
        // first case gives 0.97 * 0.6 + 0.03 * 0.9 = 0.609.
        const float lateral = 0.97f * test.lateral + 0.03f * std::fabs(test.grip);
        EXPECT_NEAR(c.mLateral, std::min(std::max(lateral, 0.5f), 1.0f), 1e-6f) << test.lateral;
    }
}

TEST(SkierControllerP2Blending, FullLateralLeavesOneThousandthOnTheLowerLateralPosition)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    const Mixer& mixer = *c.GetMixer();
    // Lean 0.5 and stance blend 0.5 fall on the middle positions, turn 0 on the first.
    for (float lateral : {1.0f, 1.5f}) {
        // A lateral of 1.5 has to give the same weights as 1.0, since both are held just below the
        // last position.
        c.SetBlendGrid(0.5f, 0.5f, lateral, 0.0f, 0.0f);
        EXPECT_NEAR(LayerWeight(mixer, GroundIndex(1, 1, 0, 0)), 0.001f, 1e-6f) << lateral;
        EXPECT_NEAR(LayerWeight(mixer, GroundIndex(1, 1, 1, 0)), 0.999f, 1e-6f) << lateral;
    }
    c.SetBlendGrid(0.5f, 0.5f, 0.75f, 0.0f, 0.0f);
    EXPECT_NEAR(LayerWeight(mixer, GroundIndex(1, 1, 0, 0)), 0.25f, 1e-6f);
    EXPECT_NEAR(LayerWeight(mixer, GroundIndex(1, 1, 1, 0)), 0.75f, 1e-6f);
}

TEST(SkierControllerP2Blending, ALandingApproachSlowerThanThreeMetresASecondIsSlow)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    RigidBodyP2& body = *rig->GetMainBody();
    body.mPosition.y += 2.0f;
    Vector3f normal;
    int32_t surface = 0;
    rig->GetTrackTerrain()->GetHeight(body.mPosition, normal, surface, false);
    for (float speed : {1.0f, 2.95f, 3.05f, 6.0f}) {
        // Moving against the terrain normal makes the approach speed equal to the chosen speed on
        // the slope as well. The values 2.95 and 3.05 enclose the limit of 3 closely.
        body.mLinearMomentum = normal * (-speed * body.mMass);
        const SkierControllerP2::Landing landing = c.PredictLanding();
        ASSERT_TRUE(landing.found) << speed;
        EXPECT_EQ(landing.slow, speed < 3.0f) << speed;
    }
}

TEST(SkierControllerP2Blending, GateAnimationFadesInFourTimesFasterThanTimeAndOutOverHalfASecond)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    const Mixer& mixer = *c.GetMixer();
    c.PlayGateAnimation();
    EXPECT_EQ(c.mGateAnimationState, SkierControllerP2::GATE_FADE_IN);
    EXPECT_FLOAT_EQ(c.mGateAnimationLength, 2.0f);
    for (int32_t step = 0; step < 25; ++step) {
        c.UpdateGateAnimation();
        // The weight is written before the fade time advances, so the first update still shows 0
        // and the 25th shows 0.96. A step of 0.01 s adds four times as much, 0.04.
        EXPECT_NEAR(LayerWeight(mixer, SkierRig::kGateAnimation), 0.04f * static_cast<float>(step), 1e-5f) << step;
        EXPECT_NEAR(c.mBaseWeight, 1.0f - 0.04f * static_cast<float>(step), 1e-5f);
    }
    int32_t steps = 0;
    // Rounding in the summed fade time may cost an extra update, so the loop waits for the state
    // instead of counting on one step. The limits on this and the following loops keep a stuck
    // state from hanging the test.
    while (c.mGateAnimationState != SkierControllerP2::GATE_PLAYING && steps < 10) {
        c.UpdateGateAnimation();
        ++steps;
    }
    EXPECT_EQ(c.mGateAnimationState, SkierControllerP2::GATE_PLAYING);
    EXPECT_EQ(c.mBaseWeight, 0.0f);
    EXPECT_EQ(LayerWeight(mixer, SkierRig::kGateAnimation), 1.0f);
    while (c.mGateAnimationState == SkierControllerP2::GATE_PLAYING && steps < 400) {
        c.UpdateGateAnimation();
        ++steps;
    }
    EXPECT_NEAR(c.mGateAnimationTime, 2.0f, 0.011f);
    int32_t fadeSteps = 0;
    while (c.mGateAnimationState == SkierControllerP2::GATE_FADE_OUT && fadeSteps < 100) {
        c.UpdateGateAnimation();
        // The last update ends the animation, and LayerWeight would then return -1, so the sum is
        // checked only while the fade is still running.
        if (c.mGateAnimationState == SkierControllerP2::GATE_FADE_OUT) {
            EXPECT_NEAR(c.mBaseWeight + LayerWeight(mixer, SkierRig::kGateAnimation), 1.0f, 1e-6f);
        }
        ++fadeSteps;
    }
    // Half a second is 50 steps of 0.01 s; the upper bound leaves room for rounding and the change
    // of state.
    EXPECT_GE(fadeSteps, 50);
    EXPECT_LE(fadeSteps, 52);
    EXPECT_EQ(c.mGateAnimationState, SkierControllerP2::GATE_IDLE);
    EXPECT_EQ(c.mBaseWeight, 1.0f);
    EXPECT_FALSE(mixer.IsAnimationPlaying(SkierRig::kGateAnimation));
}

TEST(SkierControllerP2Blending, FinishAnimationFadesInOverAQuarterSecondAtTheEndOfTheRunOut)
{
    std::unique_ptr<SkierRig> rig = RacingRig();
    SkierControllerP2& c = *rig->GetController();
    rig->RunSteps(3);
    // At 0.5 m/s the skier is too slow for a run-out along the curve, so the next step already
    // reaches its end.
    rig->GetMainBody()->mLinearMomentum = Vector3f(0.0f, 0.0f, 0.5f) * rig->GetMainBody()->mMass;
    c.StartFinish(rig->GetFinishCurve(), 1);
    rig->DoStep();
    ASSERT_EQ(c.GetState(), SkierControllerP2::STATE_RUN_OUT_END);
    const Mixer& mixer = *c.GetMixer();
    const int32_t finish = SkierRig::kBaseCount + 1;
    // The layer starts with weight 1. The fade writes it for the first time in the following step,
    // beginning at 0, and is complete after 25 steps of 0.04.
    EXPECT_EQ(LayerWeight(mixer, finish), 1.0f);
    for (int32_t step = 0; step < 30; ++step) {
        rig->DoStep();
        const float expected = step < 25 ? 0.04f * static_cast<float>(step) : 1.0f;
        EXPECT_NEAR(LayerWeight(mixer, finish), expected, 1e-5f) << step;
        EXPECT_NEAR(c.mBaseWeight, 1.0f - expected, 1e-5f) << step;
    }
}

TEST(SkierControllerP2Blending, StartAndReadyAnimationsCrossFadeAndSnappingPutsTheSkeletonOnTheAnimation)
{
    SkierRig rig;
    SkierControllerP2& c = *rig.GetController();
    const Mixer& mixer = *c.GetMixer();
    c.PlayStartAnimation(0.0f);
    c.PlayReadyAnimation(0.0f);
    EXPECT_EQ(LayerWeight(mixer, SkierRig::kStartSequenceBase), 1.0f);
    EXPECT_EQ(LayerWeight(mixer, SkierRig::kReadyAnimation), 0.0f);
    // The blend weight goes to the ready animation, and the start animation keeps the rest, 1 -
    // 0.25.
    c.SetBlendWeight(0.25f);
    EXPECT_EQ(LayerWeight(mixer, SkierRig::kReadyAnimation), 0.25f);
    EXPECT_EQ(LayerWeight(mixer, SkierRig::kStartSequenceBase), 0.75f);
    c.SnapToAnimation();
    EXPECT_FALSE(rig.GetRootBone()->IsMixerEnabled());
}

} // namespace SkierControllerP2BlendingTestLocal
