#include "ads/world/AdExposure.h"

#include <gtest/gtest.h>

namespace AdExposureTestLocal {

using namespace Ro3;

TEST(AdExposureTest, QuarterScreenForTwoSecondsAtFiftyFramesPerSecond)
{
    AdExposure exposure;
    for (int32_t frame = 0; frame <= 100; ++frame) {
        EXPECT_TRUE(exposure.Update(10.0 + frame * 0.02, 0.25f, 1.0f, true, true));
        exposure.AddToClass(4);
    }
    EXPECT_NEAR(exposure.GetTotalTime(), 2.0f, 1e-3);
    EXPECT_NEAR(exposure.GetTotalIntegral(), 0.5f, 1e-3);
    EXPECT_NEAR(exposure.GetTime(4), 2.0f, 1e-3);
    EXPECT_NEAR(exposure.GetIntegral(4), 0.5f, 1e-3);
    EXPECT_EQ(exposure.GetTime(3), 0.0f);
    EXPECT_EQ(exposure.GetContacts(), 1);
}

TEST(AdExposureTest, OneSightingCountsThirtySecondsAndReentryIsANewContact)
{
    AdExposure exposure;
    double t = 1.0;
    for (; t < 46.0; t += 0.02)
        exposure.Update(t, 0.1f, 1.0f, true, true);
    EXPECT_NEAR(exposure.GetTotalTime(), 30.0f, 0.05f);
    EXPECT_EQ(exposure.GetContacts(), 1);
    EXPECT_FALSE(exposure.Update(t, 0.1f, 1.0f, false, true));
    EXPECT_FALSE(exposure.IsVisible());
    t += 0.02;
    exposure.Update(t, 0.1f, 1.0f, true, true);
    exposure.Update(t + 1.0, 0.1f, 1.0f, true, true);
    EXPECT_EQ(exposure.GetContacts(), 2);
    EXPECT_NEAR(exposure.GetTotalTime(), 31.0f, 0.05f);
}

TEST(AdExposureTest, FramesAtTheLimitsOrWithTheBannerHiddenCountNothing)
{
    struct Case {
        float area, fraction;
        bool inView, frameShown, counts;
    };
    const Case cases[] = {{0.5f, 0.8f, true, true, false},   {0.001f, 1.0f, true, true, false},
                          {0.5f, 0.81f, true, true, true},    {0.0011f, 1.0f, true, true, true},
                          {0.5f, 1.0f, false, true, false},   {0.5f, 1.0f, true, false, false}};
    for (const Case& c : cases) {
        AdExposure exposure;
        exposure.Update(1.0, c.area, c.fraction, c.inView, c.frameShown);
        EXPECT_EQ(exposure.Update(2.0, c.area, c.fraction, c.inView, c.frameShown), c.counts) << c.area;
        EXPECT_EQ(exposure.GetTotalTime() > 0.0f, c.counts) << c.area << " " << c.fraction;
    }
}

TEST(AdExposureTest, ShareClassesAndClear)
{
    EXPECT_EQ(AdExposure::GetShareClass(1.0f, 1.0f), 4);
    EXPECT_EQ(AdExposure::GetShareClass(0.5f, 1.0f), 2);
    EXPECT_EQ(AdExposure::GetShareClass(0.79f, 1.0f), 3);
    EXPECT_EQ(AdExposure::GetShareClass(0.1f, 1.0f), 0);
    EXPECT_EQ(AdExposure::GetShareClass(1.0f, 0.0f), 0);

    AdExposure exposure;
    exposure.Update(1.0, 0.5f, 1.0f, true, true);
    exposure.Update(2.0, 0.5f, 1.0f, true, true);
    exposure.AddToClass(2);
    exposure.AddToClass(7);
    EXPECT_FLOAT_EQ(exposure.GetIntegral(2), 0.5f);
    exposure.Clear();
    EXPECT_EQ(exposure.GetIntegral(2), 0.0f);
    EXPECT_EQ(exposure.GetContacts(), 0);
    EXPECT_FALSE(exposure.IsVisible());
}

} // namespace AdExposureTestLocal
