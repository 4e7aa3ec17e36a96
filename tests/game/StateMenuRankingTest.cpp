// The game's ranking page writes the shown ranking into its five rows, a
// column each for the place, the nickname and the time, and hides the rows
// (with their statistics buttons) that have no line.
#include "game/StateMenuRanking.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/ranking/StartedTournament.h"
#include "menu/ranking/StateGetRanking.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateMenuRankingTestLocal {

using namespace Ro3;

// The rows themselves have no id, so the tests judge a row by its columns and its statistics
// button, numbered 0 to 4.
const char* const kGui =
    "<gui><dialog id='ranking'><p id='tournament'/><button id='back'/><button id='find'/><button id='play'/>"
    "<button id='more'/><button id='less'/><input id='search'/><p id='empty'/>"
    "<tr><p id='rank0'/><p id='name0'/><p id='time0'/><button id='stats0'/></tr>"
    "<tr><p id='rank1'/><p id='name1'/><p id='time1'/><button id='stats1'/></tr>"
    "<tr><p id='rank2'/><p id='name2'/><p id='time2'/><button id='stats2'/></tr>"
    "<tr><p id='rank3'/><p id='name3'/><p id='time3'/><button id='stats3'/></tr>"
    "<tr><p id='rank4'/><p id='name4'/><p id='time4'/><button id='stats4'/></tr></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/>"
    "<button id='okay'/></dialog><dialog id='background'/></gui>";

// What Row returns when all three columns are hidden. A row with only one or two of them hidden
// does not match it.
const std::wstring kHiddenRow = L"<hidden>|<hidden>|<hidden>";

// Supplies the game's own ranking page to the shared menu base through its virtual functions.
// GetRanking looks the state up by name, so the string must stay equal to the type name of
// StateMenuRanking.
class GameRankingMenu : public MenuModeBase {
public:
    StateMachineState* CreateRanking() override { return new StateMenuRanking(); }
    ModeState* GetRanking() override { return FindState("StateMenuRanking"); }
};

// Opens the menu with one profile and three started tournaments. The host is declared before
// profiles, which keeps its address, and the menu last, so that it is destroyed before what it
// uses.
struct Page {
    Page() : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        profiles.FindProfile("a")->SetNickname(L"Ann");
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        // The tests open rankings by these ids, so the list must be set before GoToRanking. 7 and
        // 9 are ordinary tournaments; 900000103 is the qualifying.
        menu.SetStartedTournaments({Ptr<StartedTournament>(new StartedTournament(7, L"Winter Cup", 1, 2)),
                                    Ptr<StartedTournament>(new StartedTournament(9, L"Spring", 1, 3)),
                                    Ptr<StartedTournament>(new StartedTournament(900000103, L"Qualifying", 1, 1))});
    }
    ~Page()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    // Looks the dialog up afresh on each call and checks nothing for null, so the ranking state
    // must exist.
    GuiDialog* Dialog() { return dynamic_cast<ModeStateBase*>(menu.GetRanking())->GetMainDialog(); }
    std::wstring Column(const char* column, int row)
    {
        auto* text =
            dynamic_cast<GuiText*>(Dialog()->FindElementById((column + std::to_string(row)).c_str(), false));
        return text == nullptr ? L"<none>" : text->IsVisible() ? text->GetText() : L"<hidden>";
    }
    // The row's three columns, "|" between them.
    std::wstring Row(int row)
    {
        return Column("rank", row) + L"|" + Column("name", row) + L"|" + Column("time", row);
    }
    bool PlayDisabled() { return dynamic_cast<GuiButton*>(Dialog()->FindElementById("play", false))->IsDisabled(); }
    // False for a missing element as well as a hidden one, so an expected false alone does not
    // prove that the id exists.
    bool Shown(const char* id)
    {
        GuiElement* element = Dialog()->FindElementById(id, false);
        return element != nullptr && element->IsVisible();
    }
    bool StatsShown(int row)
    {
        GuiElement* button = Dialog()->FindElementById(("stats" + std::to_string(row)).c_str(), false);
        return button != nullptr && button->IsVisible();
    }
    // Answers the waiting request, so GoToRanking must come first. Each ranking line brings its
    // own leading ";", and an empty string leaves "getranking;0", a success without lines.
    void Answer(const std::string& lines)
    {
        scope.Answer(menu, menu.GetGetRanking(), "getranking;0" + lines + "\n");
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    GameRankingMenu menu;
};

TEST(StateMenuRanking, TheRowsShowRankNickAndTimeInColumnsAndHideTheRest)
{
    Page page;
    page.menu.GoToRanking(7);
    // GoToRanking first stops in the state that waits for the server; the page itself appears only
    // after the answer.
    ASSERT_STREQ(page.menu.GetTopState()->GetType().GetName(), "Ro3.Menu::StateGetRanking");
    // In each line the nickname leads the inner brackets, followed by the place and the time in
    // milliseconds. 61234 is shown as 1:01.23, and 600005 as 10:00.00: the display ends at
    // hundredths and the last 5 ms are dropped.
    page.Answer(";((ann,e,1),1,61234,0,0,0,0,0);((Bob,e,1),2,62000,0,0,0,0,0);((cy,e,1),3,600005,0,0,0,0,0)");
    ASSERT_STREQ(page.menu.GetTopState()->GetType().GetName(), "StateMenuRanking");
    EXPECT_EQ(page.Row(0), L"1.|ann|1:01.23");
    EXPECT_EQ(page.Row(1), L"2.|Bob|1:02.00");
    EXPECT_EQ(page.Row(2), L"3.|cy|10:00.00");
    EXPECT_EQ(page.Row(3), kHiddenRow);
    EXPECT_EQ(page.Row(4), kHiddenRow);
    // Three lines fill rows 0 to 2, so row 2 is the last with a statistics button and row 3 the
    // first without.
    EXPECT_TRUE(page.StatsShown(2));
    EXPECT_FALSE(page.StatsShown(3));

    // The next tournament's shorter ranking clears the rows the first one used.
    page.menu.GoToRanking(9);
    page.Answer(";((dan,e,1),1,50000,0,0,0,0,0)");
    EXPECT_EQ(page.Row(0), L"1.|dan|0:50.00");
    EXPECT_EQ(page.Row(1), kHiddenRow);
    EXPECT_FALSE(page.StatsShown(1));
}

TEST(StateMenuRanking, SevenLinesFillTheFiveRows)
{
    Page page;
    page.menu.GoToRanking(7);
    std::string lines;
    // For i = 1 this adds ";((p1,e,1),1,41000,0,0,0,0,0)". Two more lines than rows are sent, and
    // the first five must be the ones shown.
    for (int i = 1; i <= 7; ++i)
        lines += ";((p" + std::to_string(i) + ",e,1)," + std::to_string(i) + "," + std::to_string(40000 + i * 1000) +
                 ",0,0,0,0,0)";
    page.Answer(lines);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(page.StatsShown(row));
        EXPECT_EQ(page.Column("rank", row), std::to_wstring(row + 1) + L".");
        EXPECT_EQ(page.Column("name", row), L"p" + std::to_wstring(row + 1));
    }
}

// A ranking without a line says so; one with lines does not. A qualifying's
// ranking cannot be played from the page (it has no tournament page).
TEST(StateMenuRanking, AnEmptyRankingSaysSoAndAQualifyingOffersNoPlay)
{
    Page page;
    page.menu.GoToRanking(7);
    page.Answer("");
    EXPECT_TRUE(page.Shown("empty"));
    EXPECT_EQ(page.Row(0), kHiddenRow);
    // A lack of lines alone does not disable play: tournament 7 can still be played from its empty
    // ranking.
    EXPECT_FALSE(page.PlayDisabled());

    // The same menu goes on to the qualifying, so the message must disappear again and the play
    // button change from enabled to disabled.
    page.menu.GoToRanking(900000103);
    page.Answer(";((ann,e,1),1,61234,0,0,0,0,0)");
    EXPECT_FALSE(page.Shown("empty"));
    EXPECT_EQ(page.Row(0), L"1.|ann|1:01.23");
    EXPECT_TRUE(page.PlayDisabled());
}

// The page is reached from the play menu; its "back" (the button Escape
// presses) returns there, not to the track selection.
TEST(StateMenuRanking, BackReturnsToThePlayMenu)
{
    Page page;
    page.menu.GoToRanking(7);
    page.Answer(";((ann,e,1),1,61234,0,0,0,0,0)");
    ASSERT_STREQ(page.menu.GetTopState()->GetType().GetName(), "StateMenuRanking");
    auto* ranking = dynamic_cast<ModeStateBase*>(page.menu.GetRanking());
    // The button is passed straight to the state's event handler, so the test needs no mouse
    // position or key press; the state on top afterwards shows where "back" leads.
    ranking->OnGuiEvent(page.Dialog()->FindElementById("back", false));
    EXPECT_STREQ(page.menu.GetTopState()->GetType().GetName(), "Ro3.Menu::StatePlay");
}

} // namespace StateMenuRankingTestLocal
