/*
 * Checks the rules that turn a skier's values in one frame into spray rates, sound volumes,
 * brightness and the weight of the drawn pose. They are called without an object, take plain
 * numbers and return a number or a small struct, so no skier or world has to be built. The larger
 * rules run through tables of cases, and a failure prints the case's name or its inputs. Exact
 * comparison is used where a result is a limit or a fixed answer, a tolerance where it is
 * calculated.
 */
#include "skier/frame/SkierFrameRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace SkierFrameRulesTestLocal {

using namespace Ro3;
using Rules = SkierFrameRules;

TEST(SkierFrameRules, SprayRateOnTheGroundAtFullStrength)
{
    // Particles 2, fade 1, v = |A - B| / 5 + |A| / 10 = 1, s = 1.
    const Rules::Spray spray = Rules::GetSpray(2, 1.0f, 0.8f, 5.0f, 0.0f, 10.0f, true, false);
    // The inputs give 5 / 5 + 5 / 10 = 1.5, which is held at 1, so the rates stand at the top of
    // their range.
    EXPECT_FLOAT_EQ(spray.strength, 1.0f);
    EXPECT_FLOAT_EQ(spray.snowRate[0], 136.0f);
    EXPECT_FLOAT_EQ(spray.snowRate[1], 136.0f);
    EXPECT_FLOAT_EQ(spray.solidRate, 136.0f);
    EXPECT_FLOAT_EQ(spray.alphaFactor, 1.0f);
    EXPECT_FLOAT_EQ(spray.sizeFactor, 0.23f);
    EXPECT_FLOAT_EQ(spray.lifetimeMinimum, 1.8f);
    EXPECT_FLOAT_EQ(spray.lifetimeMaximum, 2.0f);
}

TEST(SkierFrameRules, SprayByCase)
{
    // Being in the air stops the snow but leaves the solid rate at 136, while low speed and being
    // detached stop both. In those two cases alpha falls to 0.3 of the fade: 1 * 0.3, and 0.5 *
    // 0.3 = 0.15. Options 0 and 3 stop both rates without touching alpha.
    struct Case {
        const char* what;
        int32_t particles;
        float fade, surface, a, b, speed;
        bool onGround, detached;
        float snowRate, solidRate, alpha;
    } cases[] = {
        // lo = 60, hi = 120 at option 1; v = 0.5: rate 90, s = 0.5 halves the snow.
        {"option 1, half strength", 1, 1.0f, 0.3f, 5.0f, 5.0f, 8.0f, true, false, 45.0f, 60.0f, 0.475f},
        {"in the air", 2, 1.0f, 0.8f, 5.0f, 0.0f, 10.0f, false, false, 0.0f, 136.0f, 1.0f},
        {"below 5 m/s", 2, 1.0f, 0.8f, 5.0f, 0.0f, 4.9f, true, false, 0.0f, 0.0f, 0.3f},
        {"detached", 2, 0.5f, 0.8f, 5.0f, 0.0f, 10.0f, true, true, 0.0f, 0.0f, 0.15f},
        {"faded out", 2, 0.0f, 0.8f, 5.0f, 0.0f, 10.0f, true, false, 0.0f, 0.0f, 0.0f},
        {"option 0", 0, 1.0f, 0.8f, 5.0f, 0.0f, 10.0f, true, false, 0.0f, 0.0f, 1.0f},
        {"option 3", 3, 1.0f, 0.8f, 5.0f, 0.0f, 10.0f, true, false, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const Rules::Spray spray =
            Rules::GetSpray(c.particles, c.fade, c.surface, c.a, c.b, c.speed, c.onGround, c.detached);
        EXPECT_NEAR(spray.snowRate[0], c.snowRate, 1e-4f) << c.what;
        EXPECT_NEAR(spray.solidRate, c.solidRate, 1e-4f) << c.what;
        EXPECT_NEAR(spray.alphaFactor, c.alpha, 1e-6f) << c.what;
    }
    // Without strength the lifetimes stay just above 0.
    const Rules::Spray still = Rules::GetSpray(2, 1.0f, 0.8f, 0.0f, 0.0f, 10.0f, true, false);
    EXPECT_EQ(still.strength, 0.0f);
    EXPECT_FLOAT_EQ(still.lifetimeMaximum, 0.002f);
}

TEST(SkierFrameRules, WindFollowsTheSpeed)
{
    // The two points lie 6000 apart over a speed of 20, or 300 for each unit of speed.
    EXPECT_EQ(Rules::GetWindFrequency(0.0f), 25500);
    EXPECT_EQ(Rules::GetWindFrequency(20.0f), 31500);
    EXPECT_FLOAT_EQ(Rules::GetWindVolume(3.0f, 1.0f), 0.1f);
    EXPECT_FLOAT_EQ(Rules::GetWindVolume(6.0f, 0.5f), 0.1f);
    // The same 0.1 as at speed 6 with the same second argument: the volume has stopped growing by
    // then.
    EXPECT_FLOAT_EQ(Rules::GetWindVolume(40.0f, 0.5f), 0.1f);
    EXPECT_EQ(Rules::GetWindVolume(0.0f, 1.0f), 0.0f);
    // Converting an infinite or NaN float to an integer is undefined in C++, so the rule has to
    // settle both results itself.
    EXPECT_EQ(Rules::GetWindFrequency(std::numeric_limits<float>::infinity()), INT32_MAX);
    EXPECT_EQ(Rules::GetWindFrequency(std::nanf("")), INT32_MIN);
}

TEST(SkierFrameRules, GroundSharesStayWithinZeroAndOne)
{
    // rest is what the other two shares leave of 1, held at 0: the second case gives 1 - 0.2 - 0.2
    // = 0.6, the fourth would come to -0.6.
    struct Case {
        float a, b, speed;
        float rest, r, d, q;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},     // standing at the start
        {2.0f, 1.0f, 7.5f, 0.6f, 0.2f, 0.2f, 0.5f},     // carving on the edges
        {1.0f, 2.0f, 30.0f, 0.6f, 0.0f, 0.4f, 1.0f},    // |B| >= |A|: no carving share
        {4.0f, -3.0f, 15.0f, 0.0f, 1.0f, 0.6f, 1.0f},   // r + d past 1: gliding silent
        {-9.0f, 0.0f, -3.0f, 0.0f, 1.0f, 0.0f, 0.0f},   // r alone past 1
    };
    for (const Case& c : cases) {
        const Rules::GroundShares shares = Rules::GetGroundShares(c.a, c.b, c.speed);
        EXPECT_NEAR(shares.rest, c.rest, 1e-6f) << c.a << " " << c.b;
        EXPECT_NEAR(shares.r, c.r, 1e-6f) << c.a << " " << c.b;
        EXPECT_NEAR(shares.d, c.d, 1e-6f) << c.a << " " << c.b;
        EXPECT_NEAR(shares.q, c.q, 1e-6f) << c.speed;
        // The tolerance above would let a tiny negative share through, so the lower bound is
        // checked exactly.
        EXPECT_GE(shares.rest, 0.0f);
    }
}

TEST(SkierFrameRules, LandingAndLeavingTheGround)
{
    // At most one of fadeOut, follow and restart is set, and none while the skier stays in the
    // air. The landing sound goes only with a restart, and needs speed and a clean state: 3 is
    // enough, 1 is not, and dirty silences it even at 12. An unknown previous state counts like a
    // landing.
    struct Case {
        const char* what;
        bool onGround;
        int32_t previous;
        float speed;
        bool dirty;
        bool fadeOut, follow, restart, landing;
    } cases[] = {
        {"first frame standing still", true, Rules::UNKNOWN, 0.0f, false, false, false, true, false},
        {"first frame moving", true, Rules::UNKNOWN, 3.0f, false, false, false, true, true},
        {"gliding on", true, Rules::ON_GROUND, 12.0f, false, false, true, false, false},
        {"take-off", false, Rules::ON_GROUND, 12.0f, false, true, false, false, false},
        {"still in the air", false, Rules::IN_AIR, 12.0f, false, false, false, false, false},
        {"landing", true, Rules::IN_AIR, 12.0f, false, false, false, true, true},
        {"slow landing", true, Rules::IN_AIR, 1.0f, false, false, false, true, false},
        {"landing after a rewind", true, Rules::IN_AIR, 12.0f, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        const Rules::GroundSounds sounds = Rules::GetGroundSounds(c.onGround, c.previous, c.speed, c.dirty);
        EXPECT_EQ(sounds.fadeOut, c.fadeOut) << c.what;
        EXPECT_EQ(sounds.follow, c.follow) << c.what;
        EXPECT_EQ(sounds.restart, c.restart) << c.what;
        EXPECT_EQ(sounds.landingSound, c.landing) << c.what;
    }
}

TEST(SkierFrameRules, BrightnessFromTheShadowMap)
{
    EXPECT_FLOAT_EQ(Rules::GetBrightness(true, 3, 0.0f), 0.3f);
    // 0.3 plus the map value's share of 255: 0.3 + 0.5 = 0.8. At 255 the sum would be 1.3 and is
    // held at 1.
    EXPECT_FLOAT_EQ(Rules::GetBrightness(true, 3, 127.5f), 0.8f);
    EXPECT_FLOAT_EQ(Rules::GetBrightness(true, 3, 255.0f), 1.0f);
    // With 4 instead of 3, or with false as below, the map value is ignored and a fixed 0.6 comes
    // back.
    EXPECT_FLOAT_EQ(Rules::GetBrightness(true, 4, 255.0f), 0.6f);
    EXPECT_FLOAT_EQ(Rules::GetBrightness(false, 3, 255.0f), 0.6f);
}

TEST(SkierFrameRules, ContactSoundGrowsWithTheImpulse)
{
    EXPECT_FLOAT_EQ(Rules::GetContactVolume(0.0f, 0.8f), 0.4f);
    // Half the given volume without an impulse, three quarters at 50 (0.8 * 0.75 = 0.6), and never
    // more than the whole.
    EXPECT_FLOAT_EQ(Rules::GetContactVolume(50.0f, 0.8f), 0.6f);
    EXPECT_FLOAT_EQ(Rules::GetContactVolume(500.0f, 0.8f), 0.8f);
    // The value stands between its limits: (3 - 2) / (6 - 2) = 0.25.
    EXPECT_FLOAT_EQ(Rules::LinearStep(2.0f, 3.0f, 6.0f), 0.25f);
}

// The drawn pose's share of the step's end: 1 when the clock stands at the
// last step's end, 0 a whole step before it, never outside [0, 1].
TEST(SkierFrameRules, BlendWeightAtTheStepsBoundaries)
{
    // The weight is 1 - (raceTime - elapsed) / step, held within 0 and 1. For 2.9925 the clock is
    // 0.0075 short of the step's end, three quarters of 0.01, which leaves 0.25.
    struct Case {
        double raceTime, elapsed;
        float weight;
    } cases[] = {
        {3.00, 3.000, 1.0f},  // the clock at the last step's end
        {3.00, 2.990, 0.0f},  // a whole step before: the pose before the step
        {3.00, 2.9925, 0.25f},
        {3.00, 2.995, 0.5f},
        {3.00, 3.500, 1.0f},  // the physics ended before the clock: the last pose
        {3.00, 2.500, 0.0f},  // a clock behind the physics never reaches back further
        {0.01, 0.001, 0.1f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Rules::GetBlendWeight(c.raceTime, c.elapsed, 0.01), c.weight, 1e-5f)
            << c.raceTime << " " << c.elapsed;
    // NaN would pass through a plain clamp and spoil the pose, so it has to end as 0.
    EXPECT_EQ(Rules::GetBlendWeight(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.01), 0.0f);
    // A step of 0 would mean 0 / 0 here; the last pose is taken instead.
    EXPECT_EQ(Rules::GetBlendWeight(1.0, 1.0, 0.0), 1.0f);
}

} // namespace SkierFrameRulesTestLocal
