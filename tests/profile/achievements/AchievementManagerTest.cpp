// The achievement manager: pending triggers and the send command, the
// lookups, and the game's manager (editions without achievements, popups,
// race counters, the badge and its images).
#include "profile/achievements/AchievementManager.h"
#include "profile/achievements/AchievementManagerQV.h"

#include "app/console/PropertyContainer.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiImage.h"
#include "net/commands/AchievementCommands.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/AppearanceSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

namespace AchievementManagerTestLocal {

using namespace Ro3;

// A configuration running the edition "gold" with the given edition children.
struct Config {
    // Declared before config and so destroyed after it, because config is handed the address of
    // this member in the constructor.
    PropertyContainer context;
    std::unique_ptr<GameAppConfig> config;
    explicit Config(const std::string& editionChildren)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        const std::string text =
            "<config><editions><edition id='gold'>" + editionChildren + "</edition></editions></config>";
        // The text is parsed from memory; the file name given to the document above is just a
        // label, and no file is read.
        document->Parse(text.c_str());
        config = std::make_unique<GameAppConfig>(document);
        // Selects the edition element whose id is 'gold', the one the children were put into.
        context.SetString("edition", "gold");
        config->SetAppContext(&context);
    }
};

// Records what the manager asks of the layers above it.
class FakeHost : public AchievementHost {
public:
    GameAppConfig* config = nullptr;
    // Tests start inside a race, so a send command can be made unless a test clears this.
    bool inRace = true;
    int32_t credit = 120;
    int32_t pushes = 0;
    std::map<std::string, std::wstring> texts;
    struct Popup {
        std::wstring text;
        std::string icon;
        std::string dialog;
    };
    std::vector<Popup> popups;
    std::vector<int32_t> profileIds;
    int32_t merges = 0;
    Ptr<Object> appearance;
    // Written by SetBadge and read back by GetBadge, so a test can also set it directly to decide
    // which badge the manager finds.
    AchievementBadge written;
    int32_t badgesWritten = 0;
    bool matchesOnline = false;

    // The credit is filled in even outside a race; the return value alone says whether there is
    // one.
    bool GetRaceCredit(int32_t& value) override
    {
        value = credit;
        return inRace;
    }
    // Returns the number of requests so far, which lets a test see this value come back through
    // RequestSend.
    int32_t PushSendAchievementsState() override { return ++pushes; }
    GameAppConfig* GetGameConfig() override { return config; }
    // An unknown key returns false and leaves the caller's text as it was.
    bool GetText(const String& key, std::wstring& text) override
    {
        auto found = texts.find(key.GetText());
        if (found == texts.end())
            return false;
        text = found->second;
        return true;
    }
    void QueuePopup(const std::wstring& text, const String& icon, const String& dialog) override
    {
        popups.push_back({text, icon.GetText(), dialog.GetText()});
    }
    void AddProfileAchievement(int32_t id) override { profileIds.push_back(id); }
    void MergeProfileAchievements() override { ++merges; }
    Ptr<Object> GetProfileAppearance() override { return appearance; }
    AchievementBadge GetBadge(Object* /*skierAppearance*/) override { return written; }
    void SetBadge(Object* /*appearanceSettings*/, const AchievementBadge& badge) override
    {
        written = badge;
        ++badgesWritten;
    }
    // False by default, which is the state in which a badge update keeps the appearance cached.
    bool MatchesOnlineAppearance(Object* /*appearanceSettings*/) override { return matchesOnline; }
};

// Records what the send command is made of.
class RecordingManager : public AchievementManager {
public:
    // Stays -1 if the manager never gets as far as making a command.
    int32_t madeCredit = -1;
    AchievementPairList madePairs;

protected:
    std::unique_ptr<CommandSendAchievements> MakeSendCommand(StateMachineState* owner, int32_t credit,
                                                            const AchievementPairList& pending) override
    {
        madeCredit = credit;
        // Takes a copy, because the manager's own pending list is empty once the command has been
        // made.
        madePairs.Assign(pending);
        return AchievementManager::MakeSendCommand(owner, credit, pending);
    }
};

// Three triggers of id 12 become one entry {12, 3}: the first value is the id, the second the
// count. The command receives that entry together with the host's credit, and the pending list is
// then emptied.
TEST(AchievementManager, TriggersAreCountedPerIdUntilTheCommandTakesThem)
{
    FakeHost host;
    host.credit = 77;
    RecordingManager manager;
    manager.SetHost(&host);
    // With nothing pending the request returns 0 and does not reach the host.
    EXPECT_EQ(manager.RequestSend(), 0);
    EXPECT_EQ(host.pushes, 0);
    for (int i = 0; i < 3; ++i)
        manager.TriggerAchievement(12);
    ASSERT_EQ(manager.GetPendingCount(), 1);
    EXPECT_EQ(manager.GetPendingAchievements()[0], (AchievementPairList::Entry{12, 3}));
    EXPECT_EQ(manager.RequestSend(), 1);

    std::unique_ptr<CommandSendAchievements> command = manager.CreateSendCommand(nullptr);
    ASSERT_TRUE(command);
    EXPECT_STREQ(command->GetName().GetText(), "sendachievements");
    EXPECT_EQ(manager.madeCredit, 77);
    ASSERT_EQ(manager.madePairs.GetQuantity(), 1);
    EXPECT_EQ(manager.madePairs[0], (AchievementPairList::Entry{12, 3}));
    EXPECT_EQ(manager.GetPendingCount(), 0);
    // Nothing left to send.
    EXPECT_FALSE(manager.CreateSendCommand(nullptr));
}

// Takes one trigger through three states: no host, a host outside a race, and a host inside one.
// The first two must leave the trigger pending, so that a later race can still send it.
TEST(AchievementManager, OutsideARaceThereIsNoCommandAndTheTriggersStay)
{
    FakeHost host;
    host.inRace = false;
    AchievementManager manager;
    manager.TriggerAchievement(5);
    // No host is set yet, so there is nothing to ask for the race credit.
    EXPECT_FALSE(manager.CreateSendCommand(nullptr));
    manager.SetHost(&host);
    EXPECT_FALSE(manager.CreateSendCommand(nullptr));
    EXPECT_EQ(manager.GetPendingCount(), 1);
    host.inRace = true;
    ASSERT_TRUE(manager.CreateSendCommand(nullptr));
    EXPECT_EQ(manager.GetPendingCount(), 0);
}

// A manager whose command cannot be made.
class NoCommandManager : public AchievementManager {
protected:
    std::unique_ptr<CommandSendAchievements> MakeSendCommand(StateMachineState*, int32_t,
                                                            const AchievementPairList&) override
    {
        return nullptr;
    }
};

// The pending list may be cleared only after the command exists. Here making it fails, so both ids
// and their counts have to survive for another try.
TEST(AchievementManager, AFailedCommandKeepsThePendingAchievements)
{
    FakeHost host;
    NoCommandManager manager;
    manager.SetHost(&host);
    manager.TriggerAchievement(47);
    manager.TriggerAchievement(48);
    manager.TriggerAchievement(47);
    EXPECT_FALSE(manager.CreateSendCommand(nullptr));
    ASSERT_EQ(manager.GetPendingCount(), 2);
    const AchievementPairList pending = manager.GetPendingAchievements();
    int32_t total = 0;
    // Adds up the counts instead of comparing entries, so the order of the list does not matter:
    // two for 47 and one for 48 make 3.
    for (const AchievementPairList::Entry& entry : pending.GetEntries())
        total += entry[1];
    EXPECT_EQ(total, 3);
}

TEST(AchievementManager, LookupsReturnTheFirstMatch)
{
    AchievementManager manager;
    // Before any lists are set, the lookups answer with null.
    EXPECT_EQ(manager.FindTriggeredAchievement(1), nullptr);
    EXPECT_EQ(manager.FindLevelAchievement(1), nullptr);
    EXPECT_EQ(manager.FindCollectibleAchievement(1, 1), nullptr);
    AchievementPairList triggered;
    triggered.Append({4, 1});
    triggered.Append({4, 2});
    // The level lookup compares the fourth value, not the first. Asking for 7 finds the row
    // starting with 10, since it comes before the one with 11, while asking for 10 finds nothing.
    TournamentAchievementList level;
    level.Append({10, 0, 0, 7, 0});
    level.Append({11, 0, 0, 7, 0});
    level.Append({12, 0, 0, 8, 0});
    // The collectible lookup needs both the first and the fourth value to match. For (3, 1) the
    // first row fails on its 2, and the second, ending in 9, wins over the third.
    AchievementRecordList collectible;
    collectible.Append({3, 0, 0, 2, 0, 0});
    collectible.Append({3, 0, 0, 1, 0, 9});
    collectible.Append({3, 0, 0, 1, 0, 10});
    EXPECT_TRUE(manager.SetAchievementLists(triggered, level, collectible));
    ASSERT_NE(manager.FindTriggeredAchievement(4), nullptr);
    EXPECT_EQ((*manager.FindTriggeredAchievement(4))[1], 1);
    ASSERT_NE(manager.FindLevelAchievement(7), nullptr);
    EXPECT_EQ((*manager.FindLevelAchievement(7))[0], 10);
    EXPECT_EQ((*manager.FindLevelAchievement(8))[0], 12);
    EXPECT_EQ(manager.FindLevelAchievement(10), nullptr);
    ASSERT_NE(manager.FindCollectibleAchievement(3, 1), nullptr);
    EXPECT_EQ((*manager.FindCollectibleAchievement(3, 1))[5], 9);
    EXPECT_EQ(manager.FindCollectibleAchievement(3, 3), nullptr);
    EXPECT_EQ(manager.GetTriggeredAchievements().GetQuantity(), 2);
    EXPECT_EQ(manager.GetLevelAchievements().GetQuantity(), 3);
    EXPECT_EQ(manager.GetCollectibleAchievements().GetQuantity(), 3);
}

TEST(AchievementManager, ServerListsAreCutAtTheirCap)
{
    // Five entries over the cap, 4096 + 5 = 4101. Each id equals its position, so the last one
    // kept must read 4095, which shows that the end of the list is cut and not its start.
    AchievementPairList triggered;
    for (int32_t i = 0; i < AchievementManager::MAX_LIST_ENTRIES + 5; ++i)
        triggered.Append({i, 0});
    TournamentAchievementList level;
    level.Append({1, 2, 3, 4, 5});
    AchievementManager* const managers[] = {new AchievementManager(), new AchievementManagerQV()};
    // Both managers run without a host, so the game's manager too must take the lists and apply
    // the cap when it has none.
    for (AchievementManager* manager : managers) {
        // A new capture for each manager, so that the count of one below applies to that manager's
        // own warning.
        LogCapture log;
        manager->SetAchievementLists(triggered, level, AchievementRecordList());
        EXPECT_EQ(manager->GetTriggeredAchievements().GetQuantity(), AchievementManager::MAX_LIST_ENTRIES);
        EXPECT_EQ(manager->GetTriggeredAchievements()[AchievementManager::MAX_LIST_ENTRIES - 1][0],
                  AchievementManager::MAX_LIST_ENTRIES - 1);
        EXPECT_EQ(manager->GetLevelAchievements().GetQuantity(), 1);
        EXPECT_EQ(log.Count("AchievementManager::SetAchievementLists: 4101 triggered achievements, keeping the first "
                            "4096"),
                  1);
        delete manager;
    }
}

// Icon mapping for the tests below. Id 48 has a lower rating than 47, and level 3 lies between
// them; the ratings matter when a badge is chosen, the icon names when a popup or a badge is
// shown.
const char* const kAchievements = "<achievements>"
                                  "<triggered id='47' icon='ten.png' rating='4'/>"
                                  "<triggered id='48' icon='fifty.png' rating='2'/>"
                                  "<level id='3' icon='level3.png' rating='3'/>"
                                  "</achievements>";

// The game's manager wired to a fake host and the mapping above. The order of members matters: the
// host points into config and the manager points to the host, so the manager is destroyed first
// and config last.
struct GameManager {
    Config config{kAchievements};
    FakeHost host;
    AchievementManagerQV manager;
    GameManager()
    {
        host.config = config.config.get();
        // The marker stands twice in the pattern, so a popup that replaced just the first one
        // would be noticed.
        host.texts["achievement_popup_text"] = L"You earned [a]! Again: [a]";
        host.texts["achievement_triggered_47"] = L"ten races";
        host.texts["achievement_triggered_48"] = L"fifty races";
        manager.SetHost(&host);
    }
};

// One trigger has three effects: it is counted as pending, its id goes to the profile, and a popup
// is queued with the text and icon found for that id.
TEST(AchievementManagerQV, TriggerCountsKeepsAndAnnounces)
{
    GameManager game;
    game.manager.TriggerAchievement(47);
    ASSERT_EQ(game.manager.GetPendingCount(), 1);
    EXPECT_EQ(game.host.profileIds, std::vector<int32_t>{47});
    ASSERT_EQ(game.host.popups.size(), 1u);
    EXPECT_EQ(game.host.popups[0].text, L"You earned ten races! Again: ten races");
    EXPECT_EQ(game.host.popups[0].icon, "ten.png");
    EXPECT_EQ(game.host.popups[0].dialog, "achievements_popup");
    // An id without a mapping has no icon.
    game.manager.TriggerAchievement(99);
    // The host has no text for 99 either, and its popup is queued all the same.
    ASSERT_EQ(game.host.popups.size(), 2u);
    EXPECT_EQ(game.host.popups[1].icon, "");
}

TEST(AchievementManagerQV, AnEditionWithoutAchievementsIgnoresTriggers)
{
    GameManager game;
    // This edition has a child but no achievements element, and that is what turns triggers off:
    // nothing is counted, passed to the profile or announced.
    Config plain("<sound/>");
    game.host.config = plain.config.get();
    game.manager.TriggerAchievement(47);
    EXPECT_EQ(game.manager.GetPendingCount(), 0);
    EXPECT_TRUE(game.host.profileIds.empty());
    EXPECT_TRUE(game.host.popups.empty());
    // Without a configuration at all, likewise.
    game.host.config = nullptr;
    game.manager.TriggerAchievement(47);
    EXPECT_EQ(game.manager.GetPendingCount(), 0);
}

TEST(AchievementManagerQV, WithoutTriggeredIconsThePopupStillComes)
{
    GameManager game;
    // An achievements element is present, so triggers count, but it has no triggered entries to
    // take an icon from. The manager logs this and queues the popup with an empty icon name.
    Config bare("<achievements><level id='3' icon='l.png'/></achievements>");
    game.host.config = bare.config.get();
    LogCapture log;
    game.manager.TriggerAchievement(48);
    EXPECT_TRUE(log.Contains("AchievementManagerQV::TriggerAchievement: failed to get icons"));
    ASSERT_EQ(game.host.popups.size(), 1u);
    EXPECT_EQ(game.host.popups[0].icon, "");
    EXPECT_EQ(game.host.popups[0].text, L"You earned fifty races! Again: fifty races");
}

TEST(AchievementManagerQV, PopupTextReplacesEveryMarker)
{
    EXPECT_EQ(AchievementManagerQV::PopupText(L"no marker here", L"x"), L"no marker here");
    EXPECT_EQ(AchievementManagerQV::PopupText(L"[a]", L"x"), L"x");
    // The inserted text is not searched again. If it were, replacing "[a]" by "[a]" would never
    // end. The unclosed "[a" is no marker and stays.
    EXPECT_EQ(AchievementManagerQV::PopupText(L"[a][a] [a", L"[a]"), L"[a][a] [a");
    EXPECT_EQ(AchievementManagerQV::PopupText(L"", L"x"), L"");
}

// The tenth race triggers 47 and the fiftieth triggers 48, and both repeat the count from the
// start of play. After 49 races 47 has come four times, at 10, 20, 30 and 40; race 50 brings the
// fifth 47 and the first 48.
TEST(AchievementManagerQV, RaceCountersTriggerAtTenAndFifty)
{
    struct Case {
        int races;
        int tens;
        int fifties;
    };
    for (const Case& c : {Case{9, 0, 0}, Case{10, 1, 0}, Case{49, 4, 0}, Case{50, 5, 1}}) {
        // A new manager for each case, since the race counters carry on from call to call.
        GameManager game;
        for (int i = 0; i < c.races; ++i)
            game.manager.CountRace();
        int tens = 0;
        int fifties = 0;
        for (int32_t id : game.host.profileIds) {
            // The comparison adds 1 on a match and 0 otherwise.
            tens += id == 47;
            fifties += id == 48;
        }
        EXPECT_EQ(tens, c.tens) << c.races;
        EXPECT_EQ(fifties, c.fifties) << c.races;
        // Within one call the ten-race check comes first.
        if (c.races == 50) {
            ASSERT_GE(game.host.profileIds.size(), 2u);
            EXPECT_EQ(game.host.profileIds[game.host.profileIds.size() - 2], 47);
            EXPECT_EQ(game.host.profileIds.back(), 48);
        }
    }
    // Nine races, a visit to the menu and one more race make a count of 1, not 10, so nothing is
    // triggered.
    GameManager game;
    for (int i = 0; i < 9; ++i)
        game.manager.CountRace();
    game.manager.OnMenuOpened();
    EXPECT_EQ(game.manager.GetRaceCount(), 0);
    EXPECT_EQ(game.manager.GetLongRaceCount(), 0);
    game.manager.CountRace();
    EXPECT_TRUE(game.host.profileIds.empty());
}

TEST(AchievementManagerQV, TheApplicationReachesItThroughItsAccessAndDeletesItThere)
{
    GameManager game;
    // On the heap and separate from the fixture's manager, since it is deleted at the end through
    // the access pointer. That needs a virtual destructor in the access class.
    AchievementManagerQV* manager = new AchievementManagerQV();
    manager->SetHost(&game.host);
    for (int i = 0; i < 9; ++i)
        manager->CountRace();
    AchievementManagerAccess* access = manager;
    // Opening the menu starts the race count again.
    access->OnMenuOpened();
    // Without the reset this would be the tenth race and would trigger 47.
    manager->CountRace();
    EXPECT_EQ(manager->GetRaceCount(), 1);
    EXPECT_TRUE(game.host.profileIds.empty());
    delete access;
}

// Opening the menu is where what a race earned goes out when its own batch
// did not carry it: the send state is asked for once achievements wait, never
// for an empty table, for the engine's manager and the game's alike.
TEST(AchievementManager, OpeningTheMenuAsksToSendWhatWaits)
{
    // Supplies the host for both managers. Its configuration has achievements, without which the
    // game's manager would ignore the trigger below.
    GameManager game;
    RecordingManager plain;
    plain.SetHost(&game.host);
    for (AchievementManager* manager : {static_cast<AchievementManager*>(&plain),
                                        static_cast<AchievementManager*>(&game.manager)}) {
        // The two managers share one host, so the push count has to start again for each.
        game.host.pushes = 0;
        AchievementManagerAccess* access = manager;
        access->OnMenuOpened();
        EXPECT_EQ(game.host.pushes, 0) << manager->GetType().GetName();
        manager->TriggerAchievement(47);
        access->OnMenuOpened();
        EXPECT_EQ(game.host.pushes, 1) << manager->GetType().GetName();
        // The send state takes them; the next menu has nothing to send.
        ASSERT_TRUE(manager->CreateSendCommand(nullptr));
        access->OnMenuOpened();
        EXPECT_EQ(game.host.pushes, 1) << manager->GetType().GetName();
    }
}

// Icon definitions hold id, weather, rating and icon name, with -1 for no rating. The resulting
// badge holds type, id, weather and level, where type 0 is a level, 1 a collectible and 2 a
// triggered achievement; parts that do not apply are -1.
TEST(AchievementManagerQV, BadgeGoesToTheLowestRating)
{
    const std::vector<AchievementDefinition> levelIcons = {{3, 0, 3, "l3"}, {4, 0, -1, "l4"}, {5, 0, 1, "l5"}};
    const std::vector<AchievementDefinition> collectibleIcons = {{20, 2, -1, "c20w2"}, {20, 1, -1, "c20w1"}};
    const std::vector<AchievementDefinition> triggeredIcons = {{47, 0, 2, "t47"}, {48, 0, 2, "t48"}};
    TournamentAchievementList level;
    level.Append({3, 0, 0, 0, 0});
    AchievementPairList triggered;
    triggered.Append({47, 0});
    AchievementRecordList noCollectibles;

    // Level rated 3, triggered rated 2: the triggered one.
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(level, noCollectibles, triggered, levelIcons, collectibleIcons,
                                                triggeredIcons),
              (AchievementBadge{2, 47, -1, -1}));
    // On equal ratings the earlier stays.
    triggered.Append({48, 0});
    // 47 and 48 are both rated 2. Only a strictly lower rating replaces the current choice, so 47
    // stays.
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(level, noCollectibles, triggered, levelIcons, collectibleIcons,
                                                triggeredIcons)
                  .id,
              47);
    // Level alone.
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(level, noCollectibles, AchievementPairList(), levelIcons,
                                                collectibleIcons, triggeredIcons),
              (AchievementBadge{0, -1, -1, 3}));
    // A level without a rating beats every rated one.
    TournamentAchievementList unrated;
    unrated.Append({3, 0, 0, 0, 0});
    unrated.Append({4, 0, 0, 0, 0});
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(unrated, noCollectibles, triggered, levelIcons, collectibleIcons,
                                                triggeredIcons),
              (AchievementBadge{0, -1, -1, 4}));
    // A collectible of level 5 (rated 1) with its weather's icon.
    AchievementRecordList collectible;
    // The third value is the level and the fourth the weather. Level 5 lends its rating of 1,
    // which beats the 3 of level 3, and weather 1 goes into the badge so that "c20w1" can be
    // found, although "c20w2" is listed first.
    collectible.Append({20, 0, 5, 1, 0, 0});
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(level, collectible, AchievementPairList(), levelIcons,
                                                collectibleIcons, triggeredIcons),
              (AchievementBadge{1, 20, 1, 5}));
    // A collectible whose level has no rating never becomes the badge.
    AchievementRecordList unratedCollectible;
    // Level 4 has no rating. For a level achievement that wins over rated ones, but a collectible
    // of that level is passed over, which leaves the default badge.
    unratedCollectible.Append({20, 0, 4, 1, 0, 0});
    EXPECT_EQ(AchievementManagerQV::ChooseBadge(TournamentAchievementList(), unratedCollectible,
                                                AchievementPairList(), levelIcons, collectibleIcons,
                                                triggeredIcons),
              AchievementBadge());
}

TEST(AchievementManagerQV, ImageNamesByBadgeType)
{
    const std::vector<AchievementDefinition> levelIcons = {{5, 0, 1, "level5.png"}};
    const std::vector<AchievementDefinition> collectibleIcons = {{20, 1, -1, "coin.png"}};
    const std::vector<AchievementDefinition> triggeredIcons = {{47, 0, 2, "ten.png"}};
    struct Case {
        AchievementBadge badge;
        const char* front;
        const char* back;
    };
    // A level badge uses the front image and a triggered one the back. A collectible uses both,
    // its own icon in front and that of its level behind. The unknown type 3 gives no names, even
    // with an id and a level that have icons.
    const Case cases[] = {
        {{0, -1, -1, 5}, "level5.png", ""},
        {{1, 20, 1, 5}, "coin.png", "level5.png"},
        {{2, 47, -1, -1}, "", "ten.png"},
        {{3, 47, -1, 5}, "", ""},
        {{-1, -1, -1, -1}, "", ""},
    };
    for (const Case& c : cases) {
        // Starting from "old" shows that both names are overwritten, also where the badge has no
        // image for that side.
        String front("old");
        String back("old");
        AchievementManagerQV::ImageNames(c.badge, levelIcons, collectibleIcons, triggeredIcons, front, back);
        EXPECT_STREQ(front.GetText(), c.front) << c.badge.type;
        EXPECT_STREQ(back.GetText(), c.back) << c.badge.type;
    }
    GameManager game;
    String front("old");
    String back("old");
    // A player without an appearance gets two empty names, not the old ones.
    game.manager.GetAchievementImageNames(front, back, nullptr);
    EXPECT_TRUE(front.IsEmpty());
    EXPECT_TRUE(back.IsEmpty());
}

TEST(AchievementManagerQV, BadgeUpdateWritesTheAppearanceAndCachesItWhileItDiffers)
{
    GameManager game;
    // A plain object will do here, because the fake host ignores what it is given and the test
    // just compares the pointer.
    game.host.appearance = new Object();
    AchievementPairList triggered;
    triggered.Append({48, 0});
    game.manager.SetAchievementLists(triggered, TournamentAchievementList(), AchievementRecordList());
    // The lists go through the profile, which updates the badge itself.
    EXPECT_EQ(game.host.merges, 1);
    // Setting the lists asks the host to merge them into the profile and writes no badge itself.
    EXPECT_EQ(game.host.badgesWritten, 0);
    EXPECT_EQ(game.manager.GetTriggeredAchievements().GetQuantity(), 1);

    game.manager.UpdateAchievementBadge();
    // 48 is the sole achievement in the lists, so it becomes the badge: type 2, with no weather
    // and no level.
    EXPECT_EQ(game.host.written, (AchievementBadge{2, 48, -1, -1}));
    EXPECT_EQ(game.manager.GetCachedAppearance(), game.host.appearance.Get());
    // Once the appearance matches the online one, the next update drops the cached pointer. It
    // still writes the badge, which brings the count to 2.
    game.host.matchesOnline = true;
    game.manager.UpdateAchievementBadge();
    EXPECT_EQ(game.manager.GetCachedAppearance(), nullptr);
    EXPECT_EQ(game.host.badgesWritten, 2);
}

// A profile dialog holding the named images, each hidden and showing "old.png".
struct BadgeDialog {
    explicit BadgeDialog(std::initializer_list<const char*> ids) : fixture("<dialog id='profile'/>")
    {
        for (const char* id : ids) {
            // Each image is read from a document of its own, kept in the vector so that the
            // element outlives the image built from it.
            documents.push_back(std::make_unique<TiXmlDocument>());
            documents.back()->Parse((std::string("<img id='") + id + "'/>").c_str());
            auto* image = new GuiImage(fixture.dialog, documents.back()->RootElement());
            image->ReleaseAttributeReader();
            image->BuildSceneNode();
            fixture.dialog->AddChild(image);
            // A known source and a hidden state, so that a test can tell an image the manager has
            // set from one it left alone.
            image->SetSource("old.png");
            image->SetVisible(false);
        }
    }
    GuiImage* Image(const char* id) { return fixture.Find<GuiImage>(id); }

    // Members are destroyed in reverse order: owner deletes the dialog first, then the fixture and
    // the documents go, and the GUI scope last. Moving one of them changes what is still alive
    // when the dialog is deleted.
    Ro3GuiTest::GuiScope gui;
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
    Ro3GuiTest::DialogFixture fixture;
    // The fixture leaves its dialog to the caller; it goes before the texts it was read from.
    std::unique_ptr<GuiDialog> owner{fixture.dialog};
};

TEST(AchievementManagerQV, TheProfileDialogShowsTheImagesOfTheBadgeThatHaveAName)
{
    const struct {
        AchievementBadge badge;
        const char* front; // source shown, or "" for the image left hidden
        const char* back;
    } cases[] = {
        {{2, 48, -1, -1}, "", "fifty.png"},
        {{0, -1, -1, 3}, "level3.png", ""},
        {{-1, -1, -1, -1}, "", ""},
    };
    for (const auto& c : cases) {
        GameManager game;
        // This has to be real appearance settings; with a plain object the manager finds no badge
        // to show.
        game.host.appearance = new AppearanceSettings();
        game.host.written = c.badge;
        BadgeDialog dialog({"profile_achievement_front", "profile_achievement_back"});
        game.manager.ShowProfileAchievementImage(dialog.fixture.dialog);
        GuiImage* front = dialog.Image("profile_achievement_front");
        GuiImage* back = dialog.Image("profile_achievement_back");
        ASSERT_TRUE(front != nullptr && back != nullptr);
        // A hidden image counts as "", whatever its source, so one comparison covers both
        // visibility and name.
        const std::string frontShown = front->IsVisible() ? front->GetSource().GetText() : "";
        const std::string backShown = back->IsVisible() ? back->GetSource().GetText() : "";
        EXPECT_EQ(frontShown, c.front) << c.badge.type;
        EXPECT_EQ(backShown, c.back) << c.badge.type;
        if (*c.front == 0) {
            // An image without a name is left untouched: it stays hidden and also keeps its
            // earlier source.
            EXPECT_EQ(front->GetSource(), String("old.png"));
        }
    }
}

TEST(AchievementManagerQV, ADialogWithoutBothBadgeImagesOrAPlayerWithoutALookShowsNothing)
{
    GameManager game;
    game.host.appearance = new AppearanceSettings();
    game.host.written = AchievementBadge{2, 48, -1, -1};
    // The badge has a back image and the dialog a place for it, but the manager wants both images
    // present before it changes either.
    BadgeDialog onlyBack({"profile_achievement_back"});
    game.manager.ShowProfileAchievementImage(onlyBack.fixture.dialog);
    EXPECT_FALSE(onlyBack.Image("profile_achievement_back")->IsVisible());
    EXPECT_EQ(onlyBack.Image("profile_achievement_back")->GetSource(), String("old.png"));
    // A null dialog is accepted and ignored.
    game.manager.ShowProfileAchievementImage(nullptr);

    // Without appearance settings there is no badge.
    game.host.appearance = new Object();
    // Both images are there this time, so the missing appearance settings alone keep them hidden.
    BadgeDialog both({"profile_achievement_front", "profile_achievement_back"});
    game.manager.ShowProfileAchievementImage(both.fixture.dialog);
    EXPECT_FALSE(both.Image("profile_achievement_back")->IsVisible());

    // The plain manager has no badge to show.
    AchievementManager plain;
    // Valid settings again, so a hidden image now comes from the plain manager and not from the
    // player's look.
    game.host.appearance = new AppearanceSettings();
    plain.ShowProfileAchievementImage(both.fixture.dialog);
    EXPECT_FALSE(both.Image("profile_achievement_back")->IsVisible());
}

} // namespace AchievementManagerTestLocal
