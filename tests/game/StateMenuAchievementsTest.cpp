/*
 * Drives the menu's achievements page against a small dialog, string table and edition config, and
 * checks which cells it fills, hides and selects and what its detail texts say. The Page fixture
 * fills an achievement manager, hands manager and config to the page and then opens the menu on
 * it; the tests read the outcome back from the dialog by element id. Which entry a cell stands for
 * comes from the config by position, while levels, values and counts come from the manager's
 * records, so the fixture puts both in place before opening.
 */
#include "game/StateMenuAchievements.h"

#include "app/console/PropertyContainer.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"
#include "menu/MenuModeBase.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/config/GameAppConfig.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <tinyxml.h>

namespace StateMenuAchievementsTestLocal {

using namespace Ro3;

// The tournament cells end in X, A, B and C instead of numbers, and A sits inside a nested layout.
// Looking for ids such as tournament_back0 would find none of them, so the cells have to be
// numbered by their order in the dialog.
const char* const kGui =
    "<gui><dialog id='achievements'><button id='back'/>"
    "<img id='tournament_backX'/><p id='track_name0'/><img id='tournament_icon0'/>"
    "<layout id='inner'><img id='tournament_backA'/><p id='track_name1'/><img id='tournament_icon1'/></layout>"
    "<img id='tournament_backB'/><p id='track_name2'/><img id='tournament_icon2'/>"
    "<img id='tournament_backC'/><p id='track_nameC'/><img id='tournament_iconC'/>"
    "<img id='collectible_back0'/><img id='medal0'/><img id='medal_icon0'/><p id='collectible_value0'/>"
    "<img id='collectible_back1'/><img id='medal1'/><img id='medal_icon1'/><p id='collectible_value1'/>"
    "<img id='triggered_back0'/><img id='triggered_icon0'/><p id='triggered_count0'/>"
    "<img id='triggered_back1'/><img id='triggered_icon1'/><p id='triggered_count1'/>"
    "<p id='tournament_trackname'/><p id='tournament_level'/><p id='collectible_name'/>"
    "<p id='triggered_name'/><p id='triggered_desc'/>"
    "</dialog><dialog id='background'/></gui>";

// A collectible's key joins its id and weather, as in 1_3, and level -1 stands for a track without
// a record. A description starting with [-] stays hidden until reached, one with [+] is shown at
// once, and neither mark is displayed.
const char* const kStrings = R"(<strings><group>
  <s id="dialog_track_Alp">Alps</s>
  <s id="dialog_track_Bel">Belt</s>
  <s id="dialog_track_Cor">Core</s>
  <s id="achievement_level_-1">No level</s>
  <s id="achievement_level_2">Silver</s>
  <s id="achievement_collectible_1_3_v">[km] km</s>
  <s id="achievement_triggered_desc_7">[-] Secret run</s>
  <s id="achievement_triggered_desc_8">[+] Open run</s>
  <s id="achievement_not_unlocked">Locked</s>
  <s id="achievement_triggered_count">x[c]</s>
</group></strings>)";

// Three tracks face four tournament cells and one collectible faces two, which leaves a spare cell
// of each of these kinds. The two triggered entries fill both of theirs.
const char* const kConfig =
    "<config><editions><edition id='gold'><achievements>"
    "<track id='3' name='Alp'/><track id='4' name='Bel'/><track id='5' name='Cor'/>"
    "<collectible id='1' weather='3' icon='gui/coin'/>"
    "<triggered id='7' icon='gui/seven'/><triggered id='8' icon='gui/eight'/>"
    "<level id='2' icon='gui/silver'/>"
    "</achievements></edition></editions></config>";

// Answers the page's two getters with pointers a test can set, so the data can be changed under an
// open page. Both are null until Page fills them in.
class TestPage : public StateMenuAchievements {
public:
    AchievementManager* GetAchievementManager() override { return manager; }
    GameAppConfig* GetGameAppConfig() override { return config; }
    AchievementManager* manager = nullptr;
    GameAppConfig* config = nullptr;
};

class AchievementsMenu : public MenuModeBase {
public:
    StateMachineState* CreateAchievements() override { return new TestPage(); }
    // TestPage gives no state name of its own, so it is found under the name of the class it
    // derives from.
    ModeState* GetAchievements() override { return FindState("StateMenuAchievements"); }
};

struct Page {
    Page() : scope(kGui, kStrings), profiles(&host)
    {
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(kConfig);
        config = std::make_unique<GameAppConfig>(document);
        // Gold is the id of the one edition in kConfig, whose entries the page is to show.
        context.SetString("edition", "gold");
        config->SetAppContext(&context);
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        scope.application.profileConfig = &profiles;
        TournamentAchievementList levels;
        // Level 2 on track 4: Belt has a record, while tracks 3 and 5 have none.
        levels.Append({2, 0, 0, 4, 0});
        AchievementRecordList collectibles;
        // Collectible 1 in weather 3 with the value 12345; id and weather match the entry in
        // kConfig.
        collectibles.Append({1, 12345, 2, 3, 0, 0});
        AchievementPairList triggered;
        // Achievement 8 was reached three times. 7 has no entry and so counts as not reached.
        triggered.Append({8, 3});
        manager.SetAchievementLists(triggered, levels, collectibles);
        menu.Initialize();
        EXPECT_NE(page(), nullptr);
        // GoogleTest's ASSERT macros do not compile in a constructor, so a failed expectation is
        // followed by a plain return that keeps the null pointer from being used.
        if (page() == nullptr)
            return;
        // Set before the page opens, as its getters would hand out null until then.
        page()->manager = &manager;
        page()->config = config.get();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToAchievements();
    }
    // The application in scope outlives the menu and the profiles, so both are detached from it
    // here while they still exist. The check covers a constructor that returned before opening the
    // menu.
    ~Page()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    TestPage* page() { return dynamic_cast<TestPage*>(menu.GetAchievements()); }
    GuiElement* Element(const char* id)
    {
        GuiDialog* dialog = page()->GetMainDialog();
        return dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    }
    std::wstring Text(const char* id)
    {
        auto* text = dynamic_cast<GuiText*>(Element(id));
        return text != nullptr ? text->GetText() : L"<none>";
    }
    // False for a missing element as well as for a hidden one.
    bool Visible(const char* id)
    {
        GuiElement* element = Element(id);
        return element != nullptr && element->IsVisible();
    }

    // Members are destroyed from the bottom up: the menu goes before the manager and config its
    // page points to, and scope goes last. host stands before profiles because profiles is
    // constructed with its address.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    PropertyContainer context;
    std::unique_ptr<GameAppConfig> config;
    AchievementManager manager;
    AchievementsMenu menu;
};

TEST(StateMenuAchievements, CellsAreNumberedByTheirOrderInTheDialogAndExtraCellsAreHidden)
{
    Page page;
    ASSERT_NE(page.page()->GetMainDialog(), nullptr);
    EXPECT_EQ(page.Text("track_name0"), L"Alps");
    EXPECT_EQ(page.Text("track_name1"), L"Belt");
    EXPECT_EQ(page.Text("track_name2"), L"Core");
    // The third cell in dialog order carries the id of the third track, 5. The fourth finds no
    // track left and is hidden together with its name and icon.
    EXPECT_EQ(page.Element("tournament_backB")->GetUserId(), "5");
    EXPECT_FALSE(page.Visible("tournament_backC"));
    EXPECT_FALSE(page.Visible("track_nameC"));
    EXPECT_FALSE(page.Visible("tournament_iconC"));
    // A collectible cell's user id is the id and the weather, separated by a space.
    EXPECT_EQ(page.Element("collectible_back0")->GetUserId(), "1 3");
    for (const char* id : {"collectible_back1", "medal1", "medal_icon1", "collectible_value1"})
        EXPECT_FALSE(page.Visible(id)) << id;
    // The first cell of each kind is selected and its detail shown.
    EXPECT_EQ(page.page()->GetSelectedTournamentCell(), page.Element("tournament_backX"));
    EXPECT_EQ(page.Text("tournament_trackname"), L"Alps");
    // Track 3 has no record, so the text comes from the -1 string.
    EXPECT_EQ(page.Text("tournament_level"), L"No level");
}

TEST(StateMenuAchievements, AKilometreValueShowsWholeInTheCellAndExactInTheDetail)
{
    Page page;
    EXPECT_EQ(page.Text("collectible_value0"), L"12 km");
    EXPECT_EQ(StateMenuAchievements::FormatThreshold(L"[km] km", 12345), L"12.345 km");
    // In a cell, [m] and [km] both become the value divided by 1000, cut toward zero, so -1500
    // gives -1. The detail keeps the fraction for [km], giving -1.5, but not for [m]. Where [c]
    // and [m] both occur, one of them is replaced and the other stays as it is: the cell fills
    // [m], the detail fills [c]. A repeated mark is replaced in both places.
    const struct {
        const wchar_t* pattern;
        int32_t value;
        const wchar_t* cell;
        const wchar_t* detail;
    } cases[] = {
        {L"[m] m", 12345, L"12 m", L"12 m"},
        {L"[c] times", 7, L"7 times", L"7 times"},
        {L"[c] of [m]", 5000, L"[c] of 5", L"5000 of [m]"},
        {L"[km]/[km]", -1500, L"-1/-1", L"-1.5/-1.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StateMenuAchievements::FormatCellValue(c.pattern, c.value), c.cell);
        EXPECT_EQ(StateMenuAchievements::FormatThreshold(c.pattern, c.value), c.detail);
    }
}

TEST(StateMenuAchievements, AHiddenDescriptionShowsLockedUntilReachedAndAnotherCellMovesTheDetail)
{
    Page page;
    // The page opens with the cell of achievement 7 selected, which has no record and a
    // description marked [-]. For the same reason its count is hidden.
    EXPECT_EQ(page.Text("triggered_desc"), L"Locked");
    EXPECT_FALSE(page.Visible("triggered_count0"));
    EXPECT_TRUE(page.Visible("triggered_count1"));
    EXPECT_EQ(page.Text("triggered_count1"), L"x3");
    auto* second = dynamic_cast<GuiImage*>(page.Element("triggered_back1"));
    page.page()->SelectCell(second);
    EXPECT_EQ(page.page()->GetSelectedTriggeredCell(), second);
    EXPECT_EQ(page.Text("triggered_desc"), L"Open run");
    // The selected cell again changes nothing.
    page.page()->ShowTriggeredDetail(7);
    page.page()->SelectCell(second);
    EXPECT_EQ(page.Text("triggered_desc"), L"Locked");

    AchievementPairList reached;
    reached.Append({7, 1});
    // The new lists replace the old ones, so the level on track 4 is gone as well. The open page
    // picks up the change the next time it shows a detail.
    page.manager.SetAchievementLists(reached, TournamentAchievementList(), AchievementRecordList());
    page.page()->ShowTriggeredDetail(7);
    EXPECT_EQ(page.Text("triggered_desc"), L"Secret run");
    // A tournament cell moves the tournament detail, with the record's level.
    TournamentAchievementList levels;
    levels.Append({2, 0, 0, 4, 0});
    page.manager.SetAchievementLists(reached, levels, AchievementRecordList());
    // The second cell stands for track 4, which has just been given a record with level 2 again.
    page.page()->SelectCell(dynamic_cast<GuiImage*>(page.Element("tournament_backA")));
    EXPECT_EQ(page.Text("tournament_trackname"), L"Belt");
    EXPECT_EQ(page.Text("tournament_level"), L"Silver");
}

} // namespace StateMenuAchievementsTestLocal
