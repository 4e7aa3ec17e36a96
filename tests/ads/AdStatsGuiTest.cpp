/*
 * Drives AdStatsGui with ad starts, stops and made-up clock times and checks the counts, times and
 * integrals in its items. Update receives an absolute time and credits the difference from the
 * previous call to the active ads, in a class chosen by each ad's share of the total area. GetData
 * then passes the items on to an AdCollection. Each test builds its own Fixture, so no clock or
 * item carries over.
 */
#include "ads/AdStatsGui.h"

#include "ads/AdCollection.h"
#include "ads/AdResource.h"
#include "ads/AdTestSupport.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace AdStatsGuiTestLocal {

using Ro3::AdStatsGui;
using Ro3::String;

// Slots 1 and 2 are the two GUI slots of the shared fixture (banners 501 and 502).
struct Fixture {
    // Members are initialised in the order of declaration, so the resource has to stand before the
    // handle that receives it.
    Ro3::AdResource* resource = new Ro3::AdResource();
    Ro3::AdResourceHandle handle{resource};
    Ro3::Ptr<Ro3::AdProfile> profile;
    // Declared last and so destroyed first, before the profile whose raw pointer it was given.
    std::unique_ptr<AdStatsGui> stats;

    Fixture()
    {
        AdTest::Definitions definitions(AdTest::GuiAndMeshConfig(), AdTest::GuiAndMeshBanners());
        definitions.Initialize(*resource);
        profile = resource->GetProfile(String());
        stats = std::make_unique<AdStatsGui>(profile.Get());
    }

    // Returns the first item of the slot, which matters when a slot has several. A missing item
    // throws and fails the test instead of giving a reference to nothing.
    const Ro3::AdStatItem& ItemOfSlot(int32_t slotId)
    {
        for (const auto& item : stats->GetItems())
            if (item->GetSlotId() == slotId)
                return *item;
        throw std::runtime_error("no item");
    }
};

TEST(AdStatsGui, ShareOfExposurePicksTheClass)
{
    struct Case {
        float secondWidth;
        int expectedClassFirst;
        int expectedClassSecond;
    };
    // Alone: 100 % (class 4); equal areas: 50 % each (class 2); 1 to 3: 25 % and 75 %.
    const Case cases[] = {{0.0f, 4, -1}, {2.0f, 2, 2}, {6.0f, 1, 3}};
    for (const Case& c : cases) {
        Fixture f;
        // The first ad has area 2. Against a second one of width 6 its share is 2 / 8 = 25 %, and
        // the other has 6 / 8 = 75 %.
        f.stats->GuiAdBegin(1, 2.0f, 1.0f);
        if (c.secondWidth > 0.0f)
            f.stats->GuiAdBegin(2, c.secondWidth, 1.0f);
        f.stats->Update(10.0, nullptr);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(f.ItemOfSlot(1).GetTime(i), 0.0f) << "the first update only starts the clock";
        f.stats->Update(12.0, nullptr);
        EXPECT_EQ(f.ItemOfSlot(1).GetTime(c.expectedClassFirst), 2.0f);
        // The integral is area times seconds: 2 * 2 s = 4. The second ad adds its width times 2 s
        // in the same way.
        EXPECT_EQ(f.ItemOfSlot(1).GetIntegral(c.expectedClassFirst), 4.0f);
        EXPECT_EQ(f.ItemOfSlot(1).GetTimeSum(), 2.0f);
        if (c.expectedClassSecond >= 0) {
            EXPECT_EQ(f.ItemOfSlot(2).GetIntegral(c.expectedClassSecond), 2.0f * c.secondWidth);
        }
        EXPECT_EQ(f.ItemOfSlot(1).GetBannerId(), 501);
        EXPECT_EQ(f.ItemOfSlot(1).GetGroupId(), 10);
    }
}

TEST(AdStatsGui, DoubleStartCountsTwiceWithOneRecord)
{
    Fixture f;
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    EXPECT_EQ(f.ItemOfSlot(1).GetCount(), 2);
    EXPECT_EQ(f.stats->GetActiveAds().size(), 1u);
    // One stop ends the ad although it was started twice.
    f.stats->AdStop(1);
    f.stats->Update(1.0, nullptr);
    f.stats->Update(2.0, nullptr);
    EXPECT_TRUE(f.stats->GetActiveAds().empty());
}

TEST(AdStatsGui, CountingStopsAfterThirtySecondsAndAStartCountsAgain)
{
    Fixture f;
    LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_INFO);
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    f.stats->Update(1.0, nullptr);
    // The clock starts at 1, so second 30 brings the total to 29 s. At second 31 the limit is
    // reached, and the ad is stopped before that frame is added.
    for (int second = 2; second <= 40; ++second)
        f.stats->Update(static_cast<double>(second), nullptr);
    EXPECT_TRUE(f.stats->GetActiveAds().empty());
    EXPECT_TRUE(log.Contains("Gui ad 1 timelimit reached, stopped"));
    EXPECT_EQ(f.ItemOfSlot(1).GetTime(4), 29.0f) << "the frame that reaches 30 s is not counted";
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    // The clock kept running while no ad was active, so the step from 40 to 41 counts at once and
    // brings 29 s to 30 s.
    f.stats->Update(41.0, nullptr);
    EXPECT_EQ(f.ItemOfSlot(1).GetTime(4), 30.0f);
    EXPECT_EQ(f.ItemOfSlot(1).GetCount(), 2);
}

TEST(AdStatsGui, FramesWithoutExposureAddNothing)
{
    Fixture f;
    // With no area the total is zero as well, so there is no share from which to pick a class.
    f.stats->GuiAdBegin(1, 0.0f, 0.0f);
    f.stats->Update(1.0, nullptr);
    f.stats->Update(2.0, nullptr);
    // The repeated time gives a frame of zero length.
    f.stats->Update(2.0, nullptr);
    const Ro3::AdStatItem& item = f.ItemOfSlot(1);
    EXPECT_EQ(item.GetTimeSum(), 0.0f);
    EXPECT_EQ(item.GetIntegralSum(), 0.0f);
}

TEST(AdStatsGui, ClearingTransferKeepsTheActiveItemsEmptied)
{
    Fixture f;
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    f.stats->GuiAdBegin(2, 1.0f, 1.0f);
    f.stats->Update(1.0, nullptr);
    f.stats->Update(3.0, nullptr);
    f.stats->AdStop(2);
    f.stats->Update(4.0, nullptr);
    Ro3::AdCollection collection(String("p"));
    f.stats->GetData(collection, true);
    ASSERT_EQ(collection.GetItemCount(), 2);
    // Slot 1 ran from 1 to 4. Its 3 s are spread over two classes, 2 s beside slot 2 and 1 s
    // alone, so the sum is compared.
    EXPECT_EQ(collection.GetItems()[0]->GetTimeSum(), 3.0f);
    ASSERT_EQ(f.stats->GetItems().size(), 1u);
    EXPECT_EQ(f.stats->GetItems()[0]->GetSlotId(), 1);
    EXPECT_EQ(f.stats->GetItems()[0]->GetTimeSum(), 0.0f);
    EXPECT_EQ(f.stats->GetActiveAds()[0].itemIndex, 0);
    f.stats->Update(5.0, nullptr);
    EXPECT_EQ(f.stats->GetItems()[0]->GetTime(4), 1.0f) << "counting goes on";
}

TEST(AdStatsGui, InstantCountsAreNewItemsMergedByTheCollection)
{
    Fixture f;
    // Time and integral are given directly and go to class 0 without any Update: 1.5 + 0.5 = 2 and
    // 3 + 1 = 4.
    f.stats->GuiInstantCount(2, 1.5f, 3.0f);
    f.stats->GuiInstantCount(2, 0.5f, 1.0f);
    EXPECT_EQ(f.stats->GetItems().size(), 2u);
    Ro3::AdCollection collection(String("p"));
    f.stats->GetData(collection, false);
    ASSERT_EQ(collection.GetItemCount(), 1);
    EXPECT_EQ(collection.GetItems()[0]->GetCount(), 2);
    EXPECT_EQ(collection.GetItems()[0]->GetTime(0), 2.0f);
    EXPECT_EQ(collection.GetItems()[0]->GetIntegral(0), 4.0f);
}

TEST(AdStatsGui, UnknownSlotsAreLoggedAndIgnored)
{
    Fixture f;
    LogCapture log(Ro3::gLogOmrageneral, Ro3::LOG_INFO);
    // Slot 3 is in the definitions, but as a rectangle on a mesh, so it is as unknown here as slot
    // 99.
    f.stats->GuiAdBegin(3, 1.0f, 1.0f);
    f.stats->GuiInstantCount(99, 1.0f, 1.0f);
    f.stats->AdStop(1);
    EXPECT_TRUE(f.stats->GetItems().empty());
    EXPECT_TRUE(log.Contains("AdStatsGui::Begin: slot id 3 not found in definitions list"));
    EXPECT_TRUE(log.Contains("AdStatsGui::GuiInstantCount: slot id 99 not found in definitions list"));
    EXPECT_TRUE(log.Contains("AdStatsGui::Stop: slot 1 not found in active ads list"));
}

TEST(AdStatsGui, DebugTextListsTheActiveAds)
{
    Fixture f;
    f.stats->SetDebugDisplay(true);
    f.stats->GuiAdBegin(1, 1.0f, 1.0f);
    f.stats->Update(1.0, nullptr);
    f.stats->Update(2.0, nullptr);
    const std::string text = f.stats->GetDebugText().GetText();
    EXPECT_EQ(text.rfind("1 501 1.000000 1 ", 0), 0u) << text;
    // The text ends in a backslash and the letter n, two characters, not in a line break.
    EXPECT_EQ(text.substr(text.size() - 2), "\\n");
}

} // namespace AdStatsGuiTestLocal
