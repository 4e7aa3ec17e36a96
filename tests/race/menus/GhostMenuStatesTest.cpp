/*
 * Checks the ghost menu over the start menu and the ghost list over a replay, by clicking elements
 * and reading back the player's profile. GhostMenu sets race type and login before it opens the
 * start menu, which brings up the ghost menu as its sub menu. ReplayGhosts goes on from the start
 * menu into a replay and pushes the ghost list there. The video type in the profile is the ghost
 * source, and ghost mode and parameter are the search within that source, so most clicks are
 * judged by these values.
 */
#include "race/menus/GhostMenuStates.h"

#include "race/menus/RaceMenusTestSupport.h"
#include "race/records/RaceData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace GhostMenuStatesTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

// The start menu with its ghost menu over it.
struct GhostMenu : MenuRace {
    // The profiles can be replaced because the training source goes through them: with a single
    // one there is nothing to choose from.
    explicit GhostMenu(int32_t raceType, bool loggedIn,
                       const char* profilesXml = "<profiles active='p'><profile id='p'/></profiles>")
        : MenuRace(profilesXml)
    {
        mode.raceType = raceType;
        // The login has to be set before the menu opens, as it decides which sources are offered.
        scope.protocol->SetLoggedIn(loggedIn);
        // The server's runs are known: the menu asks it nothing on opening.
        for (int32_t ghostType = 1; ghostType <= 3; ++ghostType)
            mode.SetServerRuns(ghostType, true);
        Open(mode.GetStateStartMenu());
    }
    // The name of the current ghost source as the menu shows it.
    std::wstring Source() const { return Text("racetype_value"); }
};

TEST(GhostMenus, TheStartMenuOpensTheGhostMenuAsItsSubMenu)
{
    LogCapture quiet;
    GhostMenu menu(2, false);
    // Nothing was clicked: the start menu has put the ghost menu on top by itself.
    EXPECT_EQ(menu.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_EQ(menu.MainDialog(), "race_ghost");
    auto* start = static_cast<StateStartMenu*>(menu.mode.GetStateStartMenu());
    EXPECT_EQ(start->GetOpenSubMenu(), 1);
    // "close" pops the ghost menu; the start menu's "ghost" opens it again.
    ASSERT_TRUE(menu.Click("close"));
    EXPECT_EQ(menu.Top(), "Ro3::Race.StateStartMenu");
}

TEST(GhostMenus, NotLoggedInOnlyTrainingAndSavedRacesAreOfferedAndLessWrapsToFour)
{
    LogCapture quiet;
    GhostMenu menu(0, false);
    auto* ghost = static_cast<StateGhost*>(menu.mode.GetStateGhostStartMenu());
    EXPECT_EQ(ghost->GetSourceTypes(), (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(menu.Source(), L"Training");
    // From 0, the first of the two sources, "less" wraps round to the last one, 4.
    ASSERT_TRUE(menu.Click("racetype_less"));
    EXPECT_EQ(menu.Player()->GetVideoType(), 4);
    EXPECT_EQ(menu.Source(), L"Saved races");
    ASSERT_TRUE(menu.Click("racetype_more"));
    EXPECT_EQ(menu.Player()->GetVideoType(), 0);
    ASSERT_TRUE(menu.Click("racetype_more"));
    EXPECT_EQ(menu.Player()->GetVideoType(), 4);
}

TEST(GhostMenus, ANegativeTournamentIdSkipsTheTournamentSources)
{
    LogCapture quiet;
    struct Case {
        int32_t raceType;
        int32_t extra;
        std::vector<int32_t> cycle;
    };
    // Each row lists the sources after four presses, starting from 1. Race type 3 with an id adds
    // source 2 and race type 8 adds source 3. With an id of -1 both are passed over, so the cycle
    // of 4, 0 and 1 is back at 4 on the fourth press.
    const std::vector<Case> cases = {
        {3, 7, {2, 4, 0, 1}}, {3, -1, {4, 0, 1, 4}}, {8, 7, {3, 4, 0, 1}}, {2, 7, {4, 0, 1, 4}}};
    for (const Case& c : cases) {
        GhostMenu menu(c.raceType, true);
        // Set after the menu has opened, so the id has to be read at each click.
        menu.mode.extra = c.extra;
        std::vector<int32_t> seen;
        for (size_t i = 0; i < c.cycle.size(); ++i) {
            menu.Click("racetype_more");
            seen.push_back(menu.Player()->GetVideoType());
        }
        EXPECT_EQ(seen, c.cycle) << c.raceType << " " << c.extra;
    }
}

TEST(GhostMenus, SearchModesWrapAndEachChangeClearsTheParameter)
{
    LogCapture quiet;
    GhostMenu menu(2, true);
    ASSERT_EQ(menu.Player()->GetVideoType(), 1);
    // Mode 1 with a parameter is the starting point: "less" has to wrap to 5 and drop the "12",
    // which would make no sense as a time.
    menu.Player()->SetGhostMode(1);
    menu.Player()->SetGhostParameter(L"12");
    ASSERT_TRUE(menu.Click("less"));
    EXPECT_EQ(menu.Player()->GetGhostMode(), 5);
    EXPECT_EQ(menu.Player()->GetGhostParameter(), L"");
    EXPECT_EQ(menu.Text("search_value"), L"Time");
    auto* parameter = dynamic_cast<GuiInput*>(menu.Element("parameter"));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetInputType(), GuiInput::TYPE_TIME_MS);
    EXPECT_TRUE(parameter->IsVisible());
    menu.Player()->SetGhostParameter(L"1:02.5");
    // Wraps the other way, from 5 to 1. Mode 1 takes no parameter, so the same input is hidden
    // again.
    ASSERT_TRUE(menu.Click("more"));
    EXPECT_EQ(menu.Player()->GetGhostMode(), 1);
    EXPECT_EQ(menu.Player()->GetGhostParameter(), L"");
    EXPECT_FALSE(parameter->IsVisible());
    // Choosing changes the ghosts: the next start asks for a new game.
    EXPECT_TRUE(static_cast<StateGhost*>(menu.mode.GetStateGhostStartMenu())->GetGhostChanged());
}

TEST(GhostMenus, WithOneProfileTheTrainingGhostIsThePlayersOwn)
{
    LogCapture quiet;
    GhostMenu menu(0, false, "<profiles active='p'><profile id='p'/></profiles>");
    // With one profile there is no other to change to, so both buttons are off.
    EXPECT_TRUE(menu.Disabled("more"));
    EXPECT_TRUE(menu.Disabled("less"));
    EXPECT_TRUE(menu.Player()->GetShowMineGhost());
    // No training run stored: nothing to watch or delete.
    EXPECT_TRUE(menu.Disabled("watch"));
    EXPECT_TRUE(menu.Disabled("delete"));
    EXPECT_EQ(menu.Text("search_value"), L"p");
}

TEST(GhostMenus, WithTwoProfilesMoreCyclesTheGhostProfile)
{
    LogCapture quiet;
    GhostMenu menu(0, false, "<profiles active='p'><profile id='p'/><profile id='q'/></profiles>");
    EXPECT_FALSE(menu.Disabled("more"));
    // The first press moves from the player's own profile p to q, and the next wraps back to p.
    // The flag for showing one's own ghost follows the choice.
    ASSERT_TRUE(menu.Click("more"));
    EXPECT_STREQ(menu.Player()->GetGhostProfile().GetText(), "q");
    EXPECT_FALSE(menu.Player()->GetShowMineGhost());
    EXPECT_EQ(menu.Text("search_value"), L"q");
    ASSERT_TRUE(menu.Click("more"));
    EXPECT_STREQ(menu.Player()->GetGhostProfile().GetText(), "p");
    EXPECT_TRUE(menu.Player()->GetShowMineGhost());
}

// The replay's ghost list over a replay.
struct ReplayGhosts : MenuRace {
    // The order matters: the ghost list lies over a replay, and the replay is entered from the
    // opened start menu.
    ReplayGhosts()
    {
        mode.raceType = 0;
        Open(mode.GetStateStartMenu());
        mode.ChangeToReplay(0);
        mode.PushGhostReplay();
    }
};

TEST(GhostMenus, ASixthGhostIsRefused)
{
    LogCapture quiet;
    ReplayGhosts menu;
    ASSERT_EQ(menu.Top(), "Ro3::Race.StateGhostReplay");
    // Five avatars are the limit. The number is set directly in the mode, so Refresh() is needed
    // before the button shows it.
    menu.mode.avatars = 5;
    auto* replay = static_cast<StateGhostReplay*>(menu.mode.GetStateGhostReplay());
    replay->Refresh();
    EXPECT_TRUE(menu.Disabled("add"));
    const int32_t before = menu.mode.GetRaceDataCount();
    // Called directly, past the disabled button. Both the click handler and the arrival of a
    // loaded ghost have to refuse on their own, and the unchanged count shows that they do.
    replay->OnAdd();
    Ptr<RaceDataBase> record(new RaceData());
    replay->OnGhostLoaded(record.Get());
    EXPECT_EQ(menu.mode.GetRaceDataCount(), before);
}

TEST(GhostMenus, AnUnreadableSavedRaceIsAnInvalidGhost)
{
    LogCapture quiet;
    ReplayGhosts menu;
    // The race is stored under a name, but its content is not a race that can be read.
    ASSERT_TRUE(menu.Player()->SetRace("gro", 1, "broken", "bm90IGEgcmFjZQ=="));
    auto* replay = static_cast<StateGhostReplay*>(menu.mode.GetStateGhostReplay());
    // Loaded after the race was stored so that the list contains it. Source 4 is then chosen and
    // the menu refreshed to show its name.
    replay->LoadSavedRaces();
    menu.Player()->SetVideoType(4);
    replay->Refresh();
    EXPECT_EQ(menu.Text("search_value"), L"broken");
    // Reading fails only now, on adding: the name was listed like any other, the player gets a
    // message, and no race data is added.
    ASSERT_TRUE(menu.Click("add"));
    EXPECT_EQ(menu.Text("messagebox_message"), L"Invalid ghost");
    EXPECT_EQ(menu.mode.GetRaceDataCount(), 0);
}

} // namespace GhostMenuStatesTestLocal
