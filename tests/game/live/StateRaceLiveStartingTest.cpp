// The online start house books one sighting of the sponsor suit and helmet
// the player's skier wears.
#include "game/live/StateRaceLiveStarting.h"

#include "ads/AdManager.h"
#include "ads/AdManagerHost.h"
#include "ads/AdTestSupport.h"
#include "app/console/PropertyContainer.h"
#include "game/RaceLiveMode.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/records/PlayerInfo.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/settings/GameProfile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/resources/SkierNodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace StateRaceLiveStartingTestLocal {

using namespace Ro3;

// Fixed answers for the ad manager: the clock stands at 0, so the time and integral that Booked()
// expects cannot come from time passing.
class SkierAdsHost : public AdManagerHost {
public:
    String GetGameId() override { return String("ski"); }
    String GetEditionId() override { return String("demo"); }
    String GetInstallationId() override { return String("i"); }
    bool IsDeveloper() override { return false; }
    int32_t GetOmraMode() override { return 0; }
    double GetTime() override { return 0.0; }
    void RequestEmergencyLog() override {}
};

class SkierAdsStore : public ProfileTest::TestProfileConfig {
public:
    explicit SkierAdsStore(ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    // Reports success without writing anything, so the profiles stay in memory.
    bool Save() override { return true; }

protected:
    // Wear() casts the active profile to GameProfile, so the store has to create that type.
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

// The demo edition's sponsor slots: suit 2 on slot 7, helmet 1 on slot 8 and
// suit 0 on slot 9, and helmet 1 of the edition "de" on slot 4, all shown by
// one banner of their group.
const char* SkierAdsConfig()
{
    // A slot name is made of the kind, "_ads_", the edition and the style number. There is
    // deliberately no slot for suit 1 or helmet 0 of "demo", nor for a suit of "de", so those
    // looks book nothing. Group 10 lists all four slots, which lets one banner serve them.
    return "<config><ads><block><adslots>"
           "<slot id=\"7\" name=\"skier_ads_demo_2\"/><slot id=\"8\" name=\"helmet_ads_demo_1\"/>"
           "<slot id=\"9\" name=\"skier_ads_demo_0\"/><slot id=\"4\" name=\"helmet_ads_de_1\"/></adslots>"
           "<adslotgroups><adslotgroup id=\"10\"><adslots list=\"7;8;9;4\"/></adslotgroup></adslotgroups>"
           "</block></ads></config>";
}

const char* SkierAdsBanners()
{
    return "<banners><banner bannerid=\"501\" adslotgroup=\"10\" file=\"sponsor.png\"/></banners>";
}

// Three suits and two helmets, as the skier model knows them.
AvatarDefinitions SponsorDefinitions()
{
    AvatarDefinitions definitions;
    // Valid suits are 0 to 2 and valid helmets 0 and 1, the second being the number of entries in
    // the list. The cases with 3, 2 and negative styles fall just outside or below these ranges.
    definitions.dressCount = 3;
    definitions.helmets = {{-1, 0}, {-1, 1}};
    return definitions;
}

// Puts a profile store, an ad manager and skier nodes behind the test application for as long as
// it lives. Wear() sets the look, the code under test books its sightings in the ad manager's GUI
// statistics, and Booked() reads them back.
struct StartHouse {
    explicit StartHouse(const char* edition) : scope("<gui/>"), store(&profileHost), nodes(SponsorDefinitions())
    {
        store.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &store;
        // The edition under test goes into the application's properties alone; the ad definitions
        // below are always loaded for "demo". An empty edition therefore matches no slot name
        // although the slots exist.
        scope.application.GetProperties()->SetString("edition", edition);
        auto* resource = new AdResource();
        AdTest::Definitions definitions(SkierAdsConfig(), SkierAdsBanners());
        EXPECT_TRUE(definitions.Initialize(*resource, "demo"));
        ads = std::make_unique<AdManager>(resource, nullptr, &adsHost);
        scope.application.adManager = ads.get();
        // SkierNodes is reached through one global pointer, so the former value is kept for the
        // destructor to put back.
        previousNodes = SkierNodes::Get();
        SkierNodes::Install(&nodes);
    }
    // The application in scope outlives the store and the ad manager, since members are destroyed
    // in reverse order. Its pointers to them are cleared first so that it is not left holding
    // dangling ones.
    ~StartHouse()
    {
        SkierNodes::Install(previousNodes);
        scope.application.adManager = nullptr;
        scope.application.profileConfig = nullptr;
        ads->Destroy();
    }
    StartHouse(const StartHouse&) = delete;
    StartHouse& operator=(const StartHouse&) = delete;

    Ptr<SkierAppearance> Wear(int32_t dress, int32_t helmet)
    {
        auto* profile = dynamic_cast<GameProfile*>(store.GetActiveProfile());
        Ptr<AppearanceSettings> appearance(new AppearanceSettings());
        appearance->SetDressStyle(dress);
        appearance->SetHelmetStyle(helmet);
        // Held as the profile's look as it stands: the stored text would be
        // read back within the test configuration's single styles.
        EXPECT_TRUE(profile->SetAppearance(appearance, true));
        // This is the look of the same settings object the profile was given, so a caller can
        // check afterwards whether the start changed the player's choice.
        return appearance->GetSkierAppearance();
    }
    // The slots booked, each of which must be one instant sighting.
    std::multiset<int32_t> Booked() const
    {
        // A multiset keeps repeats, so a slot booked twice shows up twice rather than being
        // merged.
        std::multiset<int32_t> slots;
        for (const auto& item : ads->GetGuiStats()->GetItems()) {
            EXPECT_EQ(item->GetCount(), 1) << item->GetSlotId();
            EXPECT_EQ(item->GetTime(0), 1.0f) << item->GetSlotId();
            EXPECT_EQ(item->GetIntegral(0), 1.0f) << item->GetSlotId();
            slots.insert(item->GetSlotId());
        }
        return slots;
    }

    // Declaration order matters: scope comes first and so goes last, and profileHost must exist
    // before store, which takes its address.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost profileHost;
    SkierAdsStore store;
    SkierAdsHost adsHost;
    std::unique_ptr<AdManager> ads;
    SkierNodes nodes;
    SkierNodes* previousNodes = nullptr;
};

// Suit 2 and helmet 1 in "demo" lead to skier_ads_demo_2 and helmet_ads_demo_1, hence slots 7 and
// 8. Suit 3 and helmet 2 are both past the end and become 0 and 0: skier_ads_demo_0 is slot 9,
// while helmet 0 has no slot.
TEST(StateRaceLiveStarting, TheWornSponsorSuitAndHelmetAreEachSeenOnce)
{
    struct Case {
        const char* name;
        const char* edition;
        int32_t dress;
        int32_t helmet;
        std::multiset<int32_t> booked;
    };
    const Case cases[] = {
        {"both known", "demo", 2, 1, {7, 8}},
        {"only the helmet known", "demo", 1, 1, {8}},
        {"only the suit known", "demo", 2, 0, {7}},
        {"neither known", "demo", 1, 0, {}},
        {"no edition", "", 2, 1, {}},
        {"another edition's ads", "de", 2, 1, {4}},
        {"styles past their counts are worn as 0", "demo", 3, 2, {9}},
        {"negative styles are worn as 0", "demo", -4, -1, {9}},
    };
    for (const Case& c : cases) {
        // A new house for each case starts with empty statistics, so bookings do not carry over to
        // the next one.
        StartHouse house(c.edition);
        Ptr<SkierAppearance> look = house.Wear(c.dress, c.helmet);
        StateRaceLiveStarting start;
        start.CountSkierAds();
        EXPECT_EQ(house.Booked(), c.booked) << c.name;
        // The profile keeps what the player chose.
        EXPECT_EQ(look->GetDressStyle(), c.dress) << c.name;
        // Styles such as 3 or -4 are replaced by 0 for the booking, yet must still be found
        // unchanged in the settings.
        EXPECT_EQ(look->GetHelmetStyle(), c.helmet) << c.name;
    }
}

// A mode whose player's skier is only noted.
class NotingLiveMode : public RaceLiveMode {
public:
    // Records the arguments and returns null, so no real avatar is built. "(none)" marks a first
    // argument that is not a PlayerInfo, which keeps that failure apart from an empty nick.
    Avatar* CreatePlayerAvatar(Object* playerInfo, Object* appearance, int32_t) override
    {
        ++skiersMade;
        auto* player = dynamic_cast<PlayerInfo*>(playerInfo);
        nick = player != nullptr ? player->GetNick() : L"(none)";
        madeWith = dynamic_cast<AppearanceSettings*>(appearance);
        return nullptr;
    }
    int skiersMade = 0;
    std::wstring nick;
    // A counted reference, so the settings can still be examined after CreateRacers() returns.
    Ptr<AppearanceSettings> madeWith;
};

TEST(StateRaceLiveStarting, ThePlayersSkierWearsTheProfilesLookAndCountsItsSponsorsAtEachStart)
{
    StartHouse house("demo");
    // The look must be in the profile before CreateRacers(), which passes it on to
    // CreatePlayerAvatar().
    house.Wear(2, 1);
    NotingLiveMode mode;
    mode.Initialize();
    auto* start = dynamic_cast<StateRaceLiveStarting*>(mode.GetStateStarting());
    ASSERT_NE(start, nullptr);
    start->CreateRacers();
    EXPECT_EQ(mode.skiersMade, 1);
    // Without a nick the skier carries the profile's name.
    EXPECT_EQ(mode.nick, L"p");
    ASSERT_TRUE(mode.madeWith);
    EXPECT_EQ(mode.madeWith->GetSkierAppearance()->GetDressStyle(), 2);
    EXPECT_EQ(mode.madeWith->GetSkierAppearance()->GetHelmetStyle(), 1);
    EXPECT_EQ(house.Booked(), (std::multiset<int32_t>{7, 8}));
    // A second start adds new items instead of raising the count of the old ones: Booked() still
    // expects a count of 1 per item, and slots 7 and 8 each appear twice.
    start->CreateRacers();
    EXPECT_EQ(house.Booked(), (std::multiset<int32_t>{7, 7, 8, 8}));
}

} // namespace StateRaceLiveStartingTestLocal
