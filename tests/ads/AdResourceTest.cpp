/*
 * Reads XML definitions and banner texts through AdResource::Initialize and checks which slots,
 * meshes, groups and banners survive, how they are linked and which messages are logged. The links
 * between the records are positions in the resource's lists, not ids, so an expected value such as
 * {0} depends on document order and on what loading has dropped. Where messages are checked, the
 * LogCapture is created ahead of Initialize, because reading, linking and clean-up all happen
 * inside that one call.
 */
#include "ads/AdResource.h"

#include "ads/AdTestSupport.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace AdResourceTestLocal {

using Ro3::AdResource;
using Ro3::AdSlot;
using Ro3::String;

// The texts are joined without escaping, so each argument must be well-formed XML for its list, or
// empty for an empty list. Banners are no part of the block and go to AdTest::Definitions
// separately.
std::string Block(const std::string& slots, const std::string& meshes, const std::string& groups)
{
    return "<config><ads><block><adslots>" + slots + "</adslots><meshes>" + meshes + "</meshes><adslotgroups>" +
           groups + "</adslotgroups></block></ads></config>";
}

// Searches by id because clean-up can remove slots and so shift positions. Gives null for a slot
// that was refused or removed. The pointer refers into the resource's own list and must not be
// used once the resource is gone.
const AdSlot* SlotById(const AdResource& resource, int32_t id)
{
    for (const AdSlot& slot : resource.GetSlots())
        if (slot.id == id)
            return &slot;
    return nullptr;
}

TEST(AdResource, SlotTypesFollowTheirAttributes)
{
    // The group lists all six ids and has a mesh, so slots 2 and 6 can be missing only because of
    // their own locator text, not because clean-up found them unlinked.
    AdTest::Definitions definitions(
        Block("<slot id=\"1\" locator=\"4_2\"/><slot id=\"2\" locator=\"4\"/><slot id=\"3\" name=\"menu_ad\"/>"
              "<slot id=\"4\"/><slot id=\"5\" u0=\"0.5\" v1=\"0.25\" name=\"ignored\"/>"
              "<slot id=\"6\" locator=\"x_1\"/><slot id=\"1\" name=\"again\"/>",
              "<mesh id=\"9\" name=\"m\" uvs=\"ad\" defuvs=\"def\" removable=\"1\"/>",
              "<adslotgroup id=\"1\"><meshes list=\"9\"/><adslots list=\"1;2;3;4;5;6\"/></adslotgroup>"),
        "<banners/>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    definitions.Initialize(resource);
    struct Case {
        int32_t id;
        bool present;
        int32_t type;
        int32_t lx, ly;
        float u0, v0, u1, v1;
        const char* name;
    };
    // The locator "4_2" is split into lx 4 and ly 2, while "4" has no second number and "x_1" no
    // valid first one, so those slots are dropped. Corners that are not given default to the full
    // range, 0 for u0 and v0 and 1 for u1 and v1. Slot 5 has corner attributes, which win over its
    // name: it becomes a rectangle and the name stays empty.
    const Case cases[] = {
        {1, true, AdSlot::kLocator, 4, 2, 0, 0, 1, 1, ""},
        {2, false, 0, 0, 0, 0, 0, 0, 0, ""},
        {3, true, AdSlot::kNamed, 0, 0, 0, 0, 1, 1, "menu_ad"},
        {4, true, AdSlot::kRectangle, 0, 0, 0, 0, 1, 1, ""},
        {5, true, AdSlot::kRectangle, 0, 0, 0.5f, 0, 1, 0.25f, ""},
        {6, false, 0, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const AdSlot* slot = SlotById(resource, c.id);
        // Presence is compared first; a slot that is rightly absent has no fields to read and is
        // skipped below.
        ASSERT_EQ(slot != nullptr, c.present) << c.id;
        if (slot == nullptr)
            continue;
        EXPECT_EQ(slot->type, c.type) << c.id;
        EXPECT_EQ(slot->lx, c.lx) << c.id;
        EXPECT_EQ(slot->ly, c.ly) << c.id;
        EXPECT_EQ(slot->u0, c.u0) << c.id;
        EXPECT_EQ(slot->v1, c.v1) << c.id;
        EXPECT_STREQ(slot->name.GetText(), c.name) << c.id;
    }
    EXPECT_TRUE(log.Contains("AdResource: ERROR: slot id 2 is locator, but missing coordinates"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: slot id 6 is locator, but missing coordinates"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: slot id 1 redefined."));
    // The second definition of id 1 carries a name and would have produced a kNamed slot, so the
    // type shows which of the two was kept.
    EXPECT_EQ(SlotById(resource, 1)->type, AdSlot::kLocator) << "the first definition stays";
}

TEST(AdResource, GroupsOfOtherEditionsAreSkippedAndDuplicatesReported)
{
    // Definitions::Initialize uses edition "de" unless told otherwise. So group 1 belongs to
    // another edition, the first group 2 matches, and the second group 2 has no edition and would
    // apply to all of them, but its id is already taken.
    AdTest::Definitions definitions(
        Block("<slot id=\"1\" name=\"a\"/><slot id=\"2\" name=\"b\"/><slot id=\"3\" name=\"c\"/>", "",
              "<adslotgroup id=\"1\" edition=\"at\"><adslots list=\"1\"/></adslotgroup>"
              "<adslotgroup id=\"2\" edition=\"de\"><adslots list=\"1\"/></adslotgroup>"
              "<adslotgroup id=\"2\"><adslots list=\"2\"/></adslotgroup>"
              "<adslotgroup id=\"3\"><adslots list=\"3;44\"/></adslotgroup>"
              "<adslotgroup><adslots list=\"3\"/></adslotgroup>"),
        "<banners/>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    definitions.Initialize(resource);
    // Of the five groups two remain: the first group 2 and group 3. The unknown slot 44 costs
    // group 3 just that one reference, not its place in the list.
    ASSERT_EQ(resource.GetSlotGroups().size(), 2u);
    EXPECT_EQ(resource.GetSlotGroups()[0].id, 2);
    // Slot id 1 is stored as index 0, its position in GetSlots().
    EXPECT_EQ(resource.GetSlotGroups()[0].slots, std::vector<int32_t>{0});
    EXPECT_EQ(resource.GetSlotGroups()[1].id, 3);
    EXPECT_TRUE(resource.GetSlotGroups()[1].allSlotsNamed);
    EXPECT_TRUE(resource.GetSlotGroups()[1].usable) << "named slots need no mesh";
    EXPECT_TRUE(log.Contains("Adresource: ERROR: AdSlotGroup 2 redefined."));
    EXPECT_TRUE(log.Contains("AdResource: error: referenced slot 44 not found for group 3"));
    EXPECT_TRUE(log.Contains("AdResource: error: no AdSlotGroup id found"));
    EXPECT_FALSE(log.Contains("AdSlotGroup 1")) << "another edition is skipped silently";
    EXPECT_TRUE(log.Contains("AdResource: slot 2, no groups linked")) << "slot 2 was only in the duplicate";
    EXPECT_EQ(SlotById(resource, 2), nullptr) << "the clean-up removes the unlinked slot";
}

TEST(AdResource, BannersLinkToSlotsAndDuplicatesAreRefused)
{
    // Banner 1 names no slots and so covers the whole group, whereas the empty adslots text of
    // banner 10 is an error. Banner 3 repeats the group and slot of banner 2. Banner 6 writes its
    // edition as "DE" and still matches "de", so the comparison ignores case.
    AdTest::Definitions definitions(
        Block("<slot id=\"1\" name=\"a\"/><slot id=\"2\" name=\"b\"/>", "",
              "<adslotgroup id=\"5\"><adslots list=\"1;2\"/></adslotgroup>"),
        "<banners><banner bannerid=\"1\" adslotgroup=\"5\" file=\"all.png\"/>"
        "<banner bannerid=\"2\" adslotgroup=\"5\" file=\"one.png\" adslots=\"2\"/>"
        "<banner bannerid=\"3\" adslotgroup=\"5\" file=\"dup.png\" adslots=\"2\"/>"
        "<banner bannerid=\"4\" adslotgroup=\"5\" file=\"\"/>"
        "<banner bannerid=\"5\" adslotgroup=\"5\" file=\"other.png\" edition=\"AT\"/>"
        "<banner bannerid=\"6\" adslotgroup=\"5\" file=\"same.png\" edition=\"DE\" adslots=\"1\"/>"
        "<banner adslotgroup=\"5\" file=\"x.png\"/><banner bannerid=\"8\" file=\"x.png\"/>"
        "<banner bannerid=\"9\" adslotgroup=\"5\"/><banner bannerid=\"10\" adslotgroup=\"5\" adslots=\"\" file=\"e.png\"/>"
        "</banners>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    definitions.Initialize(resource);
    std::vector<int32_t> bannerIds;
    for (const Ro3::AdBanner& banner : resource.GetBanners())
        bannerIds.push_back(banner.bannerId);
    // The refused banners leave no gaps: banners 1, 2 and 6 end up at positions 0, 1 and 2, which
    // are the numbers the slots hold below.
    EXPECT_EQ(bannerIds, (std::vector<int32_t>{1, 2, 6}));
    // Slot 1 gets the group-wide banner at 0 and banner 6 at 2; slot 2 gets the group-wide one and
    // banner 2 at 1. A group-wide banner and one for a single slot do not count as duplicates of
    // each other.
    EXPECT_EQ(resource.GetSlots()[0].banners, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(resource.GetSlots()[1].banners, (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(log.Contains("AdResource:: error, there are more than one banner definitions for group 5, slot 2"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR, invalid banner edition 'AT', expected 'de'"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: encountered banner without id"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: banner 8 has no adslotgroup defined"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: banner 9 has no filename"));
    EXPECT_TRUE(log.Contains("AdResource: error: Banner 10 has an empty adslot parameter"));
    EXPECT_TRUE(resource.IsSevereErrorDue());
}

// Named slots 1..count in group 5 (named slots need no mesh).
std::string GroupOfNamedSlots(int32_t count)
{
    // The separator goes in front of each id but the first, so a count of 3 gives the list "1;2;3"
    // without an empty entry at the end.
    std::string slots;
    std::string list;
    for (int32_t id = 1; id <= count; ++id) {
        slots += "<slot id=\"" + std::to_string(id) + "\" name=\"s" + std::to_string(id) + "\"/>";
        list += (id > 1 ? ";" : "") + std::to_string(id);
    }
    return Block(slots, "", "<adslotgroup id=\"5\"><adslots list=\"" + list + "\"/></adslotgroup>");
}

TEST(AdResource, AFloodOfDuplicateBannersIsCutAtTheCapAndItsFaultLoggedOnceWithACount)
{
    // Going 100 past the cap makes the banner limit cut in while the duplicates are still being
    // counted, so both summary messages are due in one load.
    const int32_t banners = AdResource::kMaxBanners + 100;
    std::string file = "<banners>";
    for (int32_t i = 0; i < banners; ++i)
        file += "<banner bannerid=\"" + std::to_string(i) + "\" adslotgroup=\"5\" file=\"b.png\" adslots=\"1;2;3\"/>";
    AdTest::Definitions definitions(GroupOfNamedSlots(3), file + "</banners>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    definitions.Initialize(resource);
    ASSERT_EQ(resource.GetBanners().size(), 3u) << "the first banner, once per slot";
    EXPECT_EQ(resource.GetBanners().back().bannerId, 0);
    EXPECT_EQ(log.Count("more than one banner definitions"), 1);
    EXPECT_TRUE(log.Contains("AdResource:: error, there are more than one banner definitions for group 5, slot 1"));
    // A banner naming three slots is checked once per slot. Within the cap, the first banner fills
    // the slots and the other kMaxBanners - 1 are each refused three times. With a cap of 10 that
    // would be 27 refusals: one is logged in full and the summary line reports the remaining 26.
    const int32_t repeated = (AdResource::kMaxBanners - 1) * 3;
    EXPECT_EQ(log.Count("AdResource: error: " + std::to_string(repeated - 1) +
                        " more duplicate banner definitions were left out"),
              1);
    EXPECT_EQ(log.Count("AdResource: error: more than " + std::to_string(AdResource::kMaxBanners) +
                        " banners, the rest is ignored"),
              1);
    // The bound on the whole log catches any other message that would be written once per banner.
    EXPECT_LT(log.LineCount(), 20u);
}

TEST(AdResource, BannerRecordsStopAtTheirCap)
{
    // Banners for different players, each on every slot of a big group: no
    // duplicates, but more records than the cap.
    const int32_t slots = 64;
    // The division rounds down and loses fewer than 64 records, while the ten extra banners add
    // 640, so the total passes the record cap whatever its remainder by 64 is.
    const int32_t banners = AdResource::kMaxBannerRecords / slots + 10;
    // The banner count has to stay below its own cap, otherwise that limit could cut the file
    // first and the record cap would not be what is tested.
    ASSERT_LT(banners, AdResource::kMaxBanners);
    std::string list;
    for (int32_t id = 1; id <= slots; ++id)
        list += (id > 1 ? ";" : "") + std::to_string(id);
    std::string file = "<banners>";
    // A profile of its own keeps each banner from being a duplicate, although all of them name the
    // same group and slots.
    for (int32_t i = 0; i < banners; ++i)
        file += "<banner bannerid=\"" + std::to_string(i) + "\" adslotgroup=\"5\" file=\"b.png\" profile=\"p" +
                std::to_string(i) + "\" adslots=\"" + list + "\"/>";
    AdTest::Definitions definitions(GroupOfNamedSlots(slots), file + "</banners>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    definitions.Initialize(resource);
    EXPECT_EQ(resource.GetBanners().size(), static_cast<size_t>(AdResource::kMaxBannerRecords));
    EXPECT_EQ(log.Count("AdResource: error: more than " + std::to_string(AdResource::kMaxBannerRecords) +
                        " banner records, the rest is ignored"),
              1);
    EXPECT_FALSE(log.Contains("more than one banner definitions"));
    // Each banner takes 64 consecutive records in slot order. The one for "p3" is the fourth, so
    // its record for slot index 0 is at 3 * 64 = 192.
    EXPECT_EQ(resource.GetBannerIdxForSlot(0, String("p3")), 3 * slots) << "the kept banners still link";
}

TEST(AdResource, BannerScoringPrefersSlotThenPlayerAndNeverOtherPlayers)
{
    // The four banners cover the combinations: group-wide for everyone (10), group-wide for one
    // player (11), one slot for everyone (12) and one slot for one player (13).
    AdTest::Definitions definitions(
        Block("<slot id=\"1\" name=\"a\"/><slot id=\"2\" name=\"b\"/>", "",
              "<adslotgroup id=\"5\"><adslots list=\"1;2\"/></adslotgroup>"),
        "<banners><banner bannerid=\"10\" adslotgroup=\"5\" file=\"everyone.png\"/>"
        "<banner bannerid=\"11\" adslotgroup=\"5\" file=\"p.png\" profile=\"P\"/>"
        "<banner bannerid=\"12\" adslotgroup=\"5\" file=\"slot.png\" adslots=\"1\"/>"
        "<banner bannerid=\"13\" adslotgroup=\"5\" file=\"q.png\" profile=\"Q\" adslots=\"2\"/></banners>");
    AdResource resource;
    definitions.Initialize(resource);
    struct Case {
        int32_t slotIndex;
        const char* player;
        int32_t bannerId;
    };
    // On slot index 0, banner 12 beats banner 11 even for player P, so naming the slot weighs more
    // than naming the player. Slot index 1 has no such banner for P or X: P gets the personal 11
    // and X falls back to 10, because 13 is reserved for Q.
    const Case cases[] = {{0, "P", 12}, {0, "X", 12}, {1, "P", 11}, {1, "X", 10}, {1, "Q", 13}};
    for (const Case& c : cases) {
        const int32_t index = resource.GetBannerIdxForSlot(c.slotIndex, String(c.player));
        // The result is a position in GetBanners(), or -1 when nothing fits, so it must be checked
        // before it is used as an index.
        ASSERT_GE(index, 0) << c.player;
        EXPECT_EQ(resource.GetBanners()[index].bannerId, c.bannerId) << c.slotIndex << " " << c.player;
    }

    AdTest::Definitions onlyOther(
        Block("<slot id=\"1\" name=\"a\"/>", "", "<adslotgroup id=\"5\"><adslots list=\"1\"/></adslotgroup>"),
        "<banners><banner bannerid=\"13\" adslotgroup=\"5\" file=\"q.png\" profile=\"Q\"/></banners>");
    AdResource other;
    onlyOther.Initialize(other);
    // A banner with a profile is no fallback for other players, even when the slot has nothing
    // else to show.
    EXPECT_EQ(other.GetBannerIdxForSlot(0, String("P")), -1);
    EXPECT_GE(other.GetBannerIdxForSlot(0, String("Q")), 0);
}

TEST(AdResource, CleanupRemovesUnreferencedMeshesAndLogsNonRemovableOnes)
{
    // Group 1 is the complete one. Group 2 has meshes, but its single slot 99 does not exist;
    // group 3 has a slot but no mesh, which a rectangle slot needs. Slot 2 is in no group, mesh 4
    // has no name and the second mesh 1 reuses an id.
    AdTest::Definitions definitions(
        Block("<slot id=\"1\" u0=\"0\"/><slot id=\"2\" u0=\"0\"/><slot id=\"3\" u0=\"0\"/>",
              "<mesh id=\"1\" name=\"kept\" uvs=\"ad\"/><mesh id=\"2\" name=\"loose\" uvs=\"ad\" removable=\"1\"/>"
              "<mesh id=\"3\" name=\"fixed\" uvs=\"ad\"/><mesh id=\"4\" uvs=\"ad\"/><mesh id=\"1\" name=\"twin\" uvs=\"ad\"/>",
              "<adslotgroup id=\"1\"><meshes list=\"1\"/><adslots list=\"1\"/></adslotgroup>"
              "<adslotgroup id=\"2\"><meshes list=\"2;3\"/><adslots list=\"99\"/></adslotgroup>"
              "<adslotgroup id=\"3\"><adslots list=\"3\"/></adslotgroup>"),
        "<banners><banner bannerid=\"1\" adslotgroup=\"1\" file=\"a.png\"/></banners>");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_INFO);
    // False does not mean that nothing was loaded: the intact group 1 is still there with its mesh
    // and banner.
    EXPECT_FALSE(definitions.Initialize(resource));
    // Mesh 3 is not marked removable, so its loss is logged as an error, but it leaves the list
    // just like mesh 2.
    ASSERT_EQ(resource.GetMeshes().size(), 1u);
    EXPECT_STREQ(resource.GetMeshes()[0].name.GetText(), "kept");
    EXPECT_EQ(resource.GetMeshes()[0].groups, std::vector<int32_t>{0});
    ASSERT_EQ(resource.GetSlotGroups().size(), 1u);
    EXPECT_EQ(resource.GetSlotGroups()[0].id, 1);
    // Banner and mesh both have to point at the position of group 1 after the clean-up, which is
    // 0.
    EXPECT_EQ(resource.GetBanners()[0].groupIndex, 0);
    EXPECT_TRUE(log.Contains("AdResource: error: invalid mesh definition, id=4"));
    EXPECT_TRUE(log.Contains("AdResource: ERROR: mesh id 1 redefined"));
    EXPECT_TRUE(log.Contains("AdResource: group 3, no meshes present"));
    EXPECT_TRUE(log.Contains("AdResource::CleanupData: removed mesh 2"));
    EXPECT_TRUE(log.Contains("AdResources::CleanupData: ERROR: non-removable mesh 3 is not referenced"));
    EXPECT_TRUE(log.Contains("AdResource::CleanupData: removed group 3"));
}

TEST(AdResource, MissingDefinitionsOrBannersReadNothing)
{
    struct Case {
        const char* config;
        const char* banners;
        const char* message;
    };
    // The first configuration has no definitions at all. The second has a block, but its empty
    // banners text makes the loader return null, and the configuration holds no banners to use
    // instead.
    const Case cases[] = {
        {"<config/>", "<banners/>", "AdResource: error: no ad definitions found in configuration file"},
        {"<config><ads><b/></ads></config>", "", "could not load banners file 'ads/banners.xml', using default"},
    };
    for (const Case& c : cases) {
        AdTest::Definitions definitions(c.config, c.banners);
        AdResource resource;
        LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_INFO);
        EXPECT_FALSE(definitions.Initialize(resource));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
        EXPECT_TRUE(resource.GetSlots().empty());
    }
    // In the old layout the slots and groups sit directly in "addefs", with no block around them,
    // and the banners are in the same document.
    AdTest::Definitions old("<config><addefs><adslots><slot id=\"1\" name=\"a\"/></adslots><adslotgroups>"
                            "<adslotgroup id=\"1\"><adslots list=\"1\"/></adslotgroup></adslotgroups></addefs>"
                            "<banners><banner bannerid=\"4\" adslotgroup=\"1\" file=\"f.png\"/></banners></config>",
                            "");
    AdResource resource;
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_INFO);
    old.Initialize(resource);
    EXPECT_TRUE(log.Contains("AdResource: loading old non-splittable configuration"));
    ASSERT_EQ(resource.GetBanners().size(), 1u) << "the configuration's banners stand in for the file";
    // The banner names no profile, so it also fits the empty player name.
    EXPECT_EQ(resource.GetBannerIdxForSlot(0, String()), 0);
}

} // namespace AdResourceTestLocal
