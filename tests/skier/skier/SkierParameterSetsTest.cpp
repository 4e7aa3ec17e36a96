/*
 * Checks how the settings for carve, grip and speed become five sets of controller values, and how
 * a surface value mixes two neighbouring sets. ComputeWeights turns the settings into percentages,
 * Compute fills the sets from the same three arguments, and Blend reads those sets. Compute
 * therefore has to run before Blend, which would otherwise mix the defaults the sets start with.
 */
#include "skier/skier/SkierParameterSets.h"

#include <gtest/gtest.h>

namespace SkierParameterSetsTestLocal {

using namespace Ro3;

// The inputs stand in argument order (carve, grip, speed), but the expected shares follow the
// output array: carve, speed, grip. The row {0, 99, 0} shows the difference: its 100 lands in
// percent[2].
struct WeightCase {
    int32_t carve, grip, speed;
    int32_t carvePercent, speedPercent, gripPercent;
};

TEST(SkierParameterSets, WeightsAddUpToAHundredWithTiesToCarveFirst)
{
    const WeightCase cases[] = {
        {0, 0, 0, 100, 0, 0},    // nothing set: all carve
        {33, 33, 33, 34, 33, 33}, // thirds: carve wins the tie
        {99, 0, 0, 100, 0, 0},
        {0, 99, 0, 0, 0, 100},
        {0, 0, 99, 0, 100, 0},
        {-33, 33, 33, 34, 33, 33}, // signs are ignored
        {10, 10, 0, 50, 0, 50},
        {1, 1, 1, 34, 33, 33},
        {20, 10, 10, 50, 25, 25},
    };
    // Three equal settings get 33.3 percent each. Cut to 33 they add up to 99, and the missing
    // point goes to carve. The ratio counts, not the size: 1/1/1 gives the same shares as
    // 33/33/33.
    for (const WeightCase& c : cases) {
        // No expected share is negative, so a slot that is left unwritten fails the comparison.
        int32_t percent[3] = {-1, -1, -1};
        SkierParameterSets::ComputeWeights(c.carve, c.grip, c.speed, percent);
        EXPECT_EQ(percent[0], c.carvePercent) << c.carve << "/" << c.grip << "/" << c.speed;
        EXPECT_EQ(percent[1], c.speedPercent) << c.carve << "/" << c.grip << "/" << c.speed;
        EXPECT_EQ(percent[2], c.gripPercent) << c.carve << "/" << c.grip << "/" << c.speed;
        EXPECT_EQ(percent[0] + percent[1] + percent[2], 100);
    }
}

TEST(SkierParameterSets, FullCarveGivesTheUpperTurnRatesAndTheWholeDrag)
{
    SkierParameterSets sets;
    sets.Compute(99, 0, 0);
    const SkierParameterSet& soft = sets.GetSet(0);
    // The upper end of value 0 differs by set: 160 in set 0, 180 in set 4. Without carve it is 28
    // in all five sets.
    EXPECT_FLOAT_EQ(soft.values[0], 160.0f);
    EXPECT_FLOAT_EQ(soft.values[1], 220.0f);
    EXPECT_FLOAT_EQ(soft.values[2], 230.0f);
    // No speed weight: 1 - 0^e0 = 1, so the drag is k + o.
    EXPECT_FLOAT_EQ(soft.values[9], 0.013f);
    EXPECT_FLOAT_EQ(sets.GetSet(3).values[9], 0.032f);
    EXPECT_FLOAT_EQ(sets.GetSet(4).values[0], 180.0f);
    // No grip weight: the grip values stay at their lower ends.
    EXPECT_FLOAT_EQ(soft.values[3], 0.15f);
    EXPECT_FLOAT_EQ(sets.GetSet(2).values[8], 0.2f);
}

TEST(SkierParameterSets, FullSpeedTakesTheDragAwayAndKeepsTheLowerTurnRates)
{
    SkierParameterSets sets;
    sets.Compute(0, 0, 99);
    for (int32_t s = 0; s < SkierParameterSets::kSetCount; ++s) {
        // Speed 1: only the offset o remains.
        const float offsets[5] = {0.0f, 0.0f, 0.0f, 0.002f, 0.015f};
        EXPECT_FLOAT_EQ(sets.GetSet(s).values[9], offsets[s]) << s;
        EXPECT_FLOAT_EQ(sets.GetSet(s).values[0], 28.0f) << s;
    }
    sets.Compute(0, 99, 0);
    EXPECT_FLOAT_EQ(sets.GetSet(1).values[3], 3.0f);
    EXPECT_FLOAT_EQ(sets.GetSet(1).values[8], 1.5f);
}

TEST(SkierParameterSets, UnsetSetsHoldTheControllersDefaults)
{
    SkierParameterSets sets;
    const SkierParameterSet defaults = SkierParameterSet::Defaults();
    for (int32_t s = 0; s < SkierParameterSets::kSetCount; ++s)
        for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i)
            EXPECT_EQ(sets.GetSet(s).values[i], defaults.values[i]);
    EXPECT_FLOAT_EQ(defaults.values[1], 100.0f);
    EXPECT_FLOAT_EQ(defaults.values[9], 0.01f);
}

TEST(SkierParameterSets, SurfaceSelectsTheSetsAroundItsValue)
{
    SkierParameterSets sets;
    sets.Compute(50, 20, 30);
    const auto expectSet = [&](int32_t feature, int32_t index) {
        const SkierParameterSet blended = sets.Blend(feature);
        for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i)
            EXPECT_FLOAT_EQ(blended.values[i], sets.GetSet(index).values[i]) << feature << " value " << i;
    };
    // At the lower bound of a range the blend factor is 0 and one set comes out unmixed. 255 is
    // the top of the last range instead, where the factor is 63/63 = 1.
    expectSet(255, 4);
    expectSet(192, 3);
    expectSet(128, 2);
    expectSet(64, 1);
    expectSet(0, 0);
    // Halfway between sets 1 and 2.
    const SkierParameterSet half = sets.Blend(96);
    for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i)
        EXPECT_FLOAT_EQ(half.values[i], 0.5f * sets.GetSet(1).values[i] + 0.5f * sets.GetSet(2).values[i]);
    // Outside the map (-1): a sixty-fourth of the way below set 0.
    const SkierParameterSet outside = sets.Blend(-1);
    // With t = -1/64 the blend a * (1 - t) + b * t becomes a * (1 + 1/64) - b / 64. The line
    // through sets 0 and 1 is extended, not clamped at set 0.
    for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i) {
        const float a = sets.GetSet(0).values[i];
        const float b = sets.GetSet(1).values[i];
        EXPECT_FLOAT_EQ(outside.values[i], a * (1.0f + 1.0f / 64.0f) - b / 64.0f) << i;
    }
}

TEST(SkierParameterSets, EachRangeOfSurfaceValuesBlendsItsOwnPairOfSets)
{
    SkierParameterSets sets;
    sets.Compute(50, 20, 30);
    // The ranges start at 0, 64, 128 and 192. The first three are 64 wide; the last ends at 255
    // and is divided by 63, so 193 gives 1/63.
    struct Case {
        int32_t feature;
        int32_t lower;
        float t;
    };
    // The last value of a range still lies between its own pair of sets.
    const Case cases[] = {{1, 0, 1.0f / 64.0f},   {63, 0, 63.0f / 64.0f},  {65, 1, 1.0f / 64.0f},
                          {127, 1, 63.0f / 64.0f}, {129, 2, 1.0f / 64.0f}, {191, 2, 63.0f / 64.0f},
                          {193, 3, 1.0f / 63.0f}, {254, 3, 62.0f / 63.0f}};
    for (const Case& c : cases) {
        const SkierParameterSet blended = sets.Blend(c.feature);
        for (int32_t i = 0; i < SkierParameterSet::kValueCount; ++i) {
            const float a = sets.GetSet(c.lower).values[i];
            const float b = sets.GetSet(c.lower + 1).values[i];
            EXPECT_FLOAT_EQ(blended.values[i], a * (1.0f - c.t) + b * c.t) << c.feature << " value " << i;
        }
    }
}

} // namespace SkierParameterSetsTestLocal
