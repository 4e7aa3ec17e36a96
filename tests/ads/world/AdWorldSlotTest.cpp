#include "ads/world/AdWorldSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace AdWorldSlotTestLocal {

using namespace Ro3;

namespace {

std::unique_ptr<AdWorldInstance> Square(float x, float z)
{
    return std::make_unique<AdWorldInstance>(
        std::array<Vector3f, 4>{Vector3f(x - 1, 0, z), Vector3f(x + 1, 0, z), Vector3f(x + 1, 2, z),
                                Vector3f(x - 1, 2, z)},
        -1);
}

} // namespace

TEST(AdWorldSlotTest, SlotWithoutRectanglesReportsSizeZero)
{
    AdWorldSlot slot(3, 503, 2, 20);
    float x = 7.0f, y = 7.0f;
    slot.GetSize(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_FALSE(std::isnan(x));
    EXPECT_EQ(slot.GetCount(), 0);
}

TEST(AdWorldSlotTest, NumbersAreTheSumsOverItsRectangles)
{
    AdWorldSlot slot(3, 503, 2, 20);
    slot.AddInstance(Square(2, 10));
    slot.AddInstance(Square(6, 30));
    EXPECT_FLOAT_EQ(slot.GetInstance(0)->GetClusterMember().radius, std::sqrt(2.0f));
    float x = 0.0f, y = 0.0f;
    slot.GetSize(x, y);
    EXPECT_FLOAT_EQ(x, 4.0f);
    EXPECT_FLOAT_EQ(y, 20.0f);

    for (double t : {1.0, 2.0}) {
        slot.GetInstance(0)->GetExposure().Update(t, 0.5f, 1.0f, true, true);
        slot.GetInstance(1)->GetExposure().Update(t, 0.25f, 1.0f, true, true);
    }
    EXPECT_FLOAT_EQ(slot.GetFrameIntegral(), 0.75f);
    slot.AddToClass(3);
    slot.AddTime(3, 100.0f);
    slot.AddIntegral(3, 100.0f);
    slot.AddCount(100);
    EXPECT_FLOAT_EQ(slot.GetTime(3), 2.0f);
    EXPECT_FLOAT_EQ(slot.GetIntegral(3), 0.75f);
    EXPECT_EQ(slot.GetCount(), 2);
    slot.Clear();
    EXPECT_EQ(slot.GetTime(3), 0.0f);
    EXPECT_EQ(slot.GetCount(), 0);
}

TEST(AdWorldSlotTest, FrameGoesIntoTheShareClassOfItsBanner)
{
    AdWorldSlot only(1, 501, 0, 10);
    only.AddInstance(Square(0, 0));
    AdWorldSlot left(2, 502, 1, 10);
    left.AddInstance(Square(0, 0));
    AdWorldSlot right(3, 503, 2, 10);
    right.AddInstance(Square(0, 0));
    AdWorldSlot sameBanner(4, 503, 2, 10);
    sameBanner.AddInstance(Square(0, 0));
    auto frame = [](AdWorldSlot& slot, float area) {
        slot.GetInstance(0)->GetExposure().Update(1.0, area, 1.0f, true, true);
        slot.GetInstance(0)->GetExposure().Update(2.0, area, 1.0f, area > 0.0f, true);
    };

    frame(only, 0.3f);
    AdWorldSlot::DistributeFrame({&only});
    EXPECT_FLOAT_EQ(only.GetIntegral(4), 0.3f);

    frame(left, 0.2f);
    frame(right, 0.2f);
    AdWorldSlot::DistributeFrame({&left, &right});
    EXPECT_FLOAT_EQ(left.GetIntegral(2), 0.2f);
    EXPECT_FLOAT_EQ(right.GetTime(2), 1.0f);

    // Two slots of one banner share its total: 0.4 of 0.5 is class 4.
    frame(left, 0.1f);
    frame(right, 0.2f);
    frame(sameBanner, 0.2f);
    AdWorldSlot::DistributeFrame({&left, &right, &sameBanner});
    EXPECT_FLOAT_EQ(left.GetIntegral(1), 0.1f);
    EXPECT_FLOAT_EQ(sameBanner.GetIntegral(4), 0.2f);

    AdWorldSlot nothing(5, 504, -1, 10);
    nothing.AddInstance(Square(0, 0));
    frame(nothing, 0.0f);
    AdWorldSlot::DistributeFrame({&nothing});
    EXPECT_EQ(nothing.GetTimeSum(), 0.0f);
}

TEST(AdWorldSlotTest, ARectangleLeavesItsClusterWhenItGoes)
{
    AdClusterList clusters;
    {
        AdWorldSlot slot(3, 503, 2, 20);
        slot.AddInstance(Square(2, 10));
        clusters.AddInstance(&slot.GetInstance(0)->GetClusterMember());
        ASSERT_EQ(clusters.GetCluster(0)->GetInstances().size(), 1u);
    }
    EXPECT_TRUE(clusters.GetCluster(0)->GetInstances().empty());
}

} // namespace AdWorldSlotTestLocal
