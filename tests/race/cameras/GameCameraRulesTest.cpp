#include "race/cameras/GameCameraRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace GameCameraRulesTestLocal {

using namespace Ro3;

TEST(GameCameraRules, JitterGrowsWithSpeedBetweenFiftyAndOneHundredTwentyKmh)
{
    struct Case {
        float kmh;
        float strength;
    };
    const Case cases[] = {{0.0f, 0.0f},    {30.0f, 0.0f},   {50.0f, 0.0f}, {85.0f, 0.5f},
                          {120.0f, 1.0f},  {200.0f, 1.0f},  {-85.0f, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(GameCameraRules::JitterStrength(c.kmh / 3.6f), c.strength, 1e-5f) << c.kmh;
    // Strictly growing in between.
    float previous = 0.0f;
    for (float kmh = 55.0f; kmh < 120.0f; kmh += 5.0f) {
        const float strength = GameCameraRules::JitterStrength(kmh / 3.6f);
        EXPECT_GT(strength, previous) << kmh;
        previous = strength;
    }
}

TEST(GameCameraRules, ATransitionEasesOutTowardsItsTarget)
{
    struct Case {
        double appTime;
        double weight;
    };
    // A transition of 1 s started at 10 s.
    // Before its start (the race clock set back) it stays at its source.
    const Case cases[] = {{10.0, 0.0},  {10.5, 0.9375}, {10.25, 1.0 - std::pow(0.75, 4.0)}, {11.0, 1.0},
                          {11.5, 1.0},  {9.5, 0.0},     {4.6, 0.0},                          {0.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(GameCameraRules::TransitionWeight(c.appTime, 11.0, 1.0), c.weight, 1e-12) << c.appTime;
    EXPECT_EQ(GameCameraRules::TransitionWeight(0.0, 5.0, 0.0), 1.0);
}

TEST(GameCameraRules, TheOrbitCameraClimbsOutOfTheTerrainAtMostSevenTimes)
{
    // The camera looks level along z; the bottom of its near plane lies
    // clearanceRadius below the camera.
    const Vector3f target(0.0f, 0.0f, 10.0f);
    // Below or on the ground's level nothing moves.
    for (const float level : {-0.5f, -1.5f}) {
        Vector3f camera(0.0f, 0.0f, 0.0f);
        int32_t adjustments = 0;
        EXPECT_FALSE(GameCameraRules::AdjustForTerrain(
            camera, target, 0.25f, 0.5f,
            [level](const Vector3f&, float& height) {
                height = level;
                return true;
            },
            0, &adjustments));
        EXPECT_EQ(adjustments, 0);
        EXPECT_EQ(camera.y, 0.0f);
    }
    // A flat ground 2 above the near plane's bottom: raised until the bottom
    // is out of it (the camera looks down more as it rises, so it may take a
    // few raises), and each raise lifts by the depth of the bottom point.
    {
        Vector3f camera(0.0f, 0.0f, 0.0f);
        int32_t adjustments = 0;
        const float level = 1.5f;
        auto flat = [level](const Vector3f&, float& height) {
            height = level;
            return true;
        };
        EXPECT_TRUE(GameCameraRules::AdjustForTerrain(camera, target, 0.25f, 0.5f, flat, 0, &adjustments));
        EXPECT_GE(adjustments, 1);
        EXPECT_LE(adjustments, 7);
        EXPECT_GE(camera.y, 2.0f);
        Vector3f again = camera;
        int32_t more = 0;
        if (adjustments < 7) {
            EXPECT_FALSE(GameCameraRules::AdjustForTerrain(again, target, 0.25f, 0.5f, flat, 0, &more));
            EXPECT_EQ(more, 0);
        }
    }
    // A ground that keeps rising under the camera: raised seven times, no more.
    for (const int32_t startDepth : {0, 3, 6, 7}) {
        Vector3f camera(0.0f, 0.0f, 0.0f);
        int32_t adjustments = 0;
        EXPECT_TRUE(GameCameraRules::AdjustForTerrain(
            camera, target, 0.25f, 0.5f,
            [](const Vector3f& point, float& height) {
                height = point.y + 1.0f;
                return true;
            },
            startDepth, &adjustments));
        EXPECT_EQ(adjustments, startDepth <= 6 ? 7 - startDepth : 1) << startDepth;
        EXPECT_NEAR(camera.y, static_cast<float>(adjustments), 1e-4f);
    }
    // Without ground under the point nothing moves.
    Vector3f camera(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(GameCameraRules::AdjustForTerrain(
        camera, target, 0.25f, 0.5f, [](const Vector3f&, float&) { return false; }));
    EXPECT_FLOAT_EQ(camera.y, 2.0f);
}

TEST(GameCameraRules, TheClearanceRadiusSpansTheNearPlanesHalfDiagonal)
{
    // Field of view 90: the half angle's approximate arc tangent is about 0.6657.
    const float g = 0.25f * 0.665696f;
    EXPECT_NEAR(GameCameraRules::OrbitClearanceRadius(90.0f, 0.25f, 1.0f), std::sqrt(2.0f * g * g) + 0.3f, 1e-4f);
    EXPECT_NEAR(GameCameraRules::OrbitClearanceRadius(0.0f, 0.25f, 1.333f), 0.3f, 1e-6f);
}

TEST(GameCameraRules, TheFreeCameraSlidesAlongTheBorderOrStays)
{
    const Vector3f last(10.0f, 5.0f, 0.0f);
    // Moving 2 units along +x into a forbidden half-space x > 10 + limit.
    struct Case {
        float limit;      // allowed while x <= 10 + limit
        int32_t tries;    // turned moves tested
        bool stays;
    };
    const Case cases[] = {
        {2.0f, 0, false},                      // the move itself is allowed
        {2.0f * std::cos(3.14159265f / 20.0f) * std::cos(3.14159265f / 20.0f) + 0.001f, 1, false},
        {0.0f, 18, true},                      // nothing forward is allowed: stays
    };
    for (const Case& c : cases) {
        int32_t tries = 0;
        GameCameraRules::AreaTest allowed = [&c](const Vector3f& point) { return point.x <= 10.0f + c.limit; };
        const Vector3f end = GameCameraRules::FreeCameraBorderStep(last, Vector3f(12.0f, 5.0f, 0.0f), allowed, &tries);
        EXPECT_EQ(tries, c.tries) << c.limit;
        if (c.stays) {
            EXPECT_EQ(end, last);
        } else {
            EXPECT_TRUE(allowed(end));
            EXPECT_FLOAT_EQ(end.y, 5.0f);
        }
    }
    // The first turned move is +9 degrees, shortened by cos 9 degrees.
    int32_t tries = 0;
    const Vector3f slid = GameCameraRules::FreeCameraBorderStep(
        last, Vector3f(12.0f, 5.0f, 0.0f), [](const Vector3f& point) { return point.x < 11.96f; }, &tries);
    const double angle = 3.14159265358979 / 20.0;
    EXPECT_EQ(tries, 1);
    EXPECT_NEAR(slid.x, 10.0 + 2.0 * std::cos(angle) * std::cos(angle), 1e-5);
    EXPECT_NEAR(std::fabs(slid.z), 2.0 * std::cos(angle) * std::sin(angle), 1e-5);
    // Nothing accepted before: the move is taken as it is.
    EXPECT_EQ(GameCameraRules::FreeCameraBorderStep(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(50.0f, 0.0f, 0.0f),
                                                     [](const Vector3f&) { return false; }),
              Vector3f(50.0f, 0.0f, 0.0f));
}

} // namespace GameCameraRulesTestLocal
