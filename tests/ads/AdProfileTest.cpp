/*
 * Shows how banner and slot definitions turn into what one player gets to see. Each test writes
 * small XML definitions, initialises a resource from them and asks it for a player's profile,
 * which builds locator, replacement and GUI definitions in separate steps. Errors are logged while
 * the profile is being built, so tests that look for them open their log capture before the
 * fixture. A profile also keeps its resource alive through a handle.
 */
#include "ads/AdProfile.h"

#include "ads/AdResource.h"
#include "ads/AdTestSupport.h"
#include "core/objects/Ptr.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace AdProfileTestLocal {

using Ro3::AdDefinition;
using Ro3::AdLocatorDefinition;
using Ro3::AdProfile;
using Ro3::AdReplacementDefinition;
using Ro3::AdResource;
using Ro3::String;

// Wraps the three lists in a single ad block. The caller's text is inserted as it is, so it must
// be valid XML, and an empty string leaves that list empty.
std::string Config(const std::string& slots, const std::string& meshes, const std::string& groups)
{
    return "<config><ads><block><adslots>" + slots + "</adslots><meshes>" + meshes + "</meshes><adslotgroups>" +
           groups + "</adslotgroups></block></ads></config>";
}

// Resources are destroyed by the last handle: tests create them on the heap.
struct Fixture {
    AdResource* resource = new AdResource();
    // Holds the resource for the whole test, while the raw pointer above owns nothing. The profile
    // is declared later and so released first.
    Ro3::AdResourceHandle handle{resource};
    Ro3::Ptr<AdProfile> profile;

    Fixture(const std::string& config, const std::string& banners, const char* player = "")
    {
        AdTest::Definitions definitions(config, banners);
        definitions.Initialize(*resource);
        profile = resource->GetProfile(String(player));
    }
};

TEST(AdProfile, LocatorItemsSharingAPictureAreOneUniqueItem)
{
    Fixture f(Config("<slot id=\"1\" locator=\"0_0\"/><slot id=\"2\" locator=\"1_0\"/><slot id=\"3\" locator=\"2_0\"/>",
                     "<mesh id=\"1\" name=\"fence\" uvs=\"ad\" defuvs=\"def\"/>",
                     "<adslotgroup id=\"1\"><meshes list=\"1\"/><adslots list=\"1;2;3\"/></adslotgroup>"),
              "<banners><banner bannerid=\"12\" adslotgroup=\"1\" file=\"a.png\" adslots=\"1;3\"/>"
              "<banner bannerid=\"34\" adslotgroup=\"1\" file=\"b.png\" adslots=\"2\"/></banners>");
    auto* definition = dynamic_cast<AdLocatorDefinition*>(f.profile->FindDefinition(String("fence")));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetType(), AdDefinition::kLocator);
    EXPECT_EQ(definition->GetItemCount(), 3);
    // Slots 1 and 3 both show a.png and share one entry, while slot 2 has b.png: three items, two
    // pictures. Item 2 therefore points back to item 0, and the texture name lists one banner id
    // per picture, 12 and 34.
    EXPECT_EQ(definition->GetUniqueCount(), 2);
    EXPECT_EQ(definition->GetCanonicalItem(2), 0);
    EXPECT_EQ(definition->GetCanonicalItem(1), 1);
    EXPECT_STREQ(definition->GetTextureName().GetText(), "loc-12-34.dds");
    // The locator text "1_0" supplies this: the part before the underscore is the x position.
    EXPECT_EQ(definition->GetItem(1)->lx, 1.0f);
    // Valid indices are 0 and 1; one past the end gives null.
    EXPECT_EQ(definition->GetUniqueItem(2), nullptr);
}

TEST(AdProfile, RotatingMeshRepeatsItsFirstBannerAtTheEnd)
{
    Fixture f(Config("<slot id=\"1\" u0=\"0\"/><slot id=\"2\" u0=\"0\"/><slot id=\"3\" name=\"x\"/>",
                     "<mesh id=\"1\" name=\"spin\" uvs=\"ad\" rotating=\"1\"/>",
                     "<adslotgroup id=\"1\"><meshes list=\"1\"/><adslots list=\"1;2;3\"/></adslotgroup>"),
              "<banners><banner bannerid=\"1\" adslotgroup=\"1\" file=\"a.png\" adslots=\"1\"/>"
              "<banner bannerid=\"2\" adslotgroup=\"1\" file=\"b.png\" adslots=\"2\"/>"
              "<banner bannerid=\"3\" adslotgroup=\"1\" file=\"a.png\" adslots=\"3\"/></banners>");
    auto* definition = dynamic_cast<AdLocatorDefinition*>(f.profile->FindDefinition(String("spin")));
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetType(), AdDefinition::kRotating);
    // Three banners plus the repeated first make four. Unlike the plain locator case, banners 1
    // and 3 stay separate although both use a.png, so the texture name runs 1-2-3-1.
    ASSERT_EQ(definition->GetUniqueCount(), 4);
    // The last entry is the very same item as the first, not a copy, so a change to one shows in
    // both.
    EXPECT_EQ(definition->GetUniqueItem(3), definition->GetUniqueItem(0));
    EXPECT_STREQ(definition->GetTextureName().GetText(), "loc-1-2-3-1.dds");
}

TEST(AdProfile, ReplacementWithoutBannerDependsOnRemovable)
{
    struct Case {
        const char* removable;
        bool defined;
        bool error;
    };
    const Case cases[] = {{"1", true, false}, {"0", false, true}};
    for (const Case& c : cases) {
        LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
        // The banner belongs to the player "other" while the fixture asks for the empty name, so
        // the mesh has a slot but nothing to show in it.
        Fixture f(Config("<slot id=\"1\" u0=\"0.5\"/>",
                         std::string("<mesh id=\"7\" name=\"board\" uvs=\"ad\" removable=\"") + c.removable + "\"/>",
                         "<adslotgroup id=\"1\"><meshes list=\"7\"/><adslots list=\"1\"/></adslotgroup>"),
                  "<banners><banner bannerid=\"1\" adslotgroup=\"1\" file=\"a.png\" profile=\"other\"/></banners>");
        auto* definition = dynamic_cast<AdReplacementDefinition*>(f.profile->FindDefinition(String("board")));
        EXPECT_EQ(definition != nullptr, c.defined) << c.removable;
        if (definition != nullptr) {
            // An empty source marks a mesh without a picture; the slot's u0 of 0.5 is still
            // carried over. A mesh that is not removable gets an error and no definition instead.
            EXPECT_TRUE(definition->source.IsEmpty());
            EXPECT_EQ(definition->u0, 0.5f);
        }
        EXPECT_EQ(log.Contains("AdProfile::CreateReplacements: ERROR, no banner for non-removable mesh 7"), c.error);
    }
}

TEST(AdProfile, MixedSlotTypesGiveNoDefinitionAndAnErrorFromEachStep)
{
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    Fixture f(Config("<slot id=\"1\" u0=\"0\"/><slot id=\"2\" locator=\"1_1\"/>",
                     "<mesh id=\"3\" name=\"mixed\" uvs=\"ad\" defuvs=\"def\"/>",
                     "<adslotgroup id=\"1\"><meshes list=\"3\"/><adslots list=\"1;2\"/></adslotgroup>"),
              "<banners><banner bannerid=\"1\" adslotgroup=\"1\" file=\"a.png\"/></banners>");
    // Slot 1 asks for a replacement and slot 2 for a locator on the same mesh. Both steps refuse
    // it and log their own error, so neither may leave half a definition behind.
    EXPECT_EQ(f.profile->FindDefinition(String("mixed")), nullptr);
    EXPECT_TRUE(f.profile->GetDefinitions().empty());
    EXPECT_TRUE(log.Contains("AdProfile::CreateLocatorDefs: mesh 3 'mixed' has locators AND other slot types"));
    EXPECT_TRUE(log.Contains("AdProfile::CreateReplacements: error: mesh 3 'mixed' has replace AND other slot types"));
}

TEST(AdProfile, GuiAdsFollowNamedSlotsAndTheFirstElementIdWins)
{
    LogCapture log(Ro3::gLogOmrainput, Ro3::LOG_ERROR);
    Fixture f(Config("<slot id=\"1\" name=\"menu_ad\"/><slot id=\"2\" name=\"menu_ad\"/><slot id=\"3\" name=\"mine\"/>",
                     "", "<adslotgroup id=\"4\"><adslots list=\"1;2;3\"/></adslotgroup>"),
              "<banners><banner bannerid=\"1\" adslotgroup=\"4\" file=\"a.png\" adslots=\"1\" u1=\"0.5\"/>"
              "<banner bannerid=\"2\" adslotgroup=\"4\" file=\"b.png\" adslots=\"2\"/>"
              "<banner bannerid=\"3\" adslotgroup=\"4\" file=\"c.png\" adslots=\"3\" profile=\"anna\"/></banners>",
              "bert");
    // Slots 1 and 2 share a name and both stay in the list. The duplicate is reported, lookup by
    // name gives slot 1, and slot 2 can be reached by its number alone.
    ASSERT_EQ(f.profile->GetGuiAds().size(), 2u) << "slot 3's banner belongs to another player";
    Ro3::GuiAd* ad = f.profile->FindGuiAd(String("menu_ad"));
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->GetSlotId(), 1);
    EXPECT_STREQ(ad->GetImageFile().GetText(), "a.png");
    float u = 0, v = 0;
    ad->GetCorner(1, u, v);
    // Corner 1 takes its u from the banner's u1.
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(f.profile->FindGuiAdBySlot(2)->GetGroupId(), 4);
    EXPECT_EQ(f.profile->FindGuiAd(String("mine")), nullptr);
    EXPECT_TRUE(log.Contains("AdProfile::CreateGuiAds: ERROR, GUI target menu_ad already in list"));
}

TEST(AdProfile, ProfilesHoldTheResourceUntilTheLastHandleGoes)
{
    auto* resource = new AdResource();
    Ro3::Ptr<AdProfile> profile;
    {
        Ro3::AdResourceHandle handle(resource);
        profile = resource->GetProfile(String("p"));
        // One handle is the local one, the other belongs to the profile.
        EXPECT_EQ(Ro3::AdResourceHandle::GetCount(resource), 2);
    }
    EXPECT_EQ(Ro3::AdResourceHandle::GetCount(resource), 1);
    EXPECT_EQ(profile->GetResource(), resource);
    // Releases the last handle and with it the resource, so from here on the pointer serves as an
    // address to ask about and must not be followed.
    profile = nullptr;
    EXPECT_EQ(Ro3::AdResourceHandle::GetCount(resource), 0);
}

} // namespace AdProfileTestLocal
