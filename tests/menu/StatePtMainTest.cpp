/*
 * Drives the private tournament page inside a real menu mode built from small in-memory GUI,
 * string and profile documents. A fixture opens the menu, goes to the page and keeps a pointer to
 * it; the tests then press buttons by element id and look at the dialogs, the top state and the
 * tournament starts that the page recorded. The profile configuration must be set before the mode
 * opens and stay set until it has closed, so the order in the fixture's constructor and destructor
 * matters.
 */
#include "menu/StatePtMain.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/widgets/GuiButton.h"
#include "menu/MenuModeBase.h"
#include "menu/TournamentStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/records/PrivateTournamentInfo.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace StatePtMainTestLocal {

using namespace Ro3;

// "messagebox" serves two boxes of the page: the modes box at entry and the missing-profile
// message after play. A test tells them apart only by when it looks.
const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/></dialog>"
                         "<dialog id='mainmenu_privatetournament'><p id='title'/><button id='play'/>"
                         "<button id='video'/></dialog>"
                         "<dialog id='messagebox'><p id='message'/><button id='okay'/></dialog>"
                         "<dialog id='login'><input id='nickname'/><input id='password'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";
const char* const kStrings = "<strings><group>"
                             "<string id='privatetournament_mode_info'>Private tournament mode</string>"
                             "<string id='message_privatetournament_noprofile'>No profile for [profilename]"
                             "</string></group></strings>";

// Keeps the id of each tournament the page asks to start, so a test can tell one start from none
// or two.
class RecordingPtMain : public Menu::StatePtMain {
public:
    void StartPrivateTournament(int32_t tournamentId, const PrivateTournamentInfo& /*data*/) override
    {
        started.push_back(tournamentId);
    }
    std::vector<int32_t> started;
};

class TestMenu : public MenuModeBase {
public:
    // The menu builds its page through this method. Without the override the top state would be
    // the engine's page, and the cast in PtMenu would give null.
    StateMachineState* CreatePtMain() override { return new RecordingPtMain(); }
};

struct PtMenu {
    // The host is declared before the profiles, so it already exists when they take its address.
    PtMenu() : scope(kGui, kStrings), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &profiles;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        menu.GoToPtMain();
        // Null if another state is on top, which is why the first test asserts the page before
        // using it.
        page = dynamic_cast<RecordingPtMain*>(menu.GetTopState());
    }
    ~PtMenu()
    {
        // Closes the mode while the profile configuration is still set. The pointer is cleared
        // afterwards because the profiles are destroyed before the scope that holds the
        // application.
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    void Press(GuiDialog* dialog, const char* id)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on after
        // a missing dialog.
        ASSERT_NE(dialog, nullptr) << id;
        page->OnElementAction(dialog->FindElementById(id, false));
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    TestMenu menu;
    RecordingPtMain* page = nullptr;
};

TEST(StatePtMain, TheModesBoxComesFirstAndItsOkayOpensTheTournamentMenuWithoutVideo)
{
    PtMenu menu;
    ASSERT_NE(menu.page, nullptr);
    // The profile document names no race type, so the 8 is not read from the loaded data.
    EXPECT_EQ(menu.profiles.GetActiveProfile()->GetRaceType(), 8);
    ASSERT_NE(menu.page->GetInfoBox(), nullptr);
    // While the info box is open it is itself the main dialog; the tournament dialog takes that
    // place after okay.
    EXPECT_EQ(menu.page->GetMainDialog(), menu.page->GetInfoBox());
    EXPECT_EQ(menu.page->GetInfoBox()->GetId(), String("messagebox"));
    menu.Press(menu.page->GetInfoBox(), "okay");
    EXPECT_EQ(menu.page->GetInfoBox(), nullptr);
    GuiDialog* dialog = menu.page->GetMainDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetId(), String("mainmenu_privatetournament"));
    auto* video = dynamic_cast<GuiButton*>(dialog->FindElementById("video", false));
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->IsDisabled());
    // The box is shown once: coming back opens the menu at once.
    menu.menu.GoToMain();
    // The page pointer from the fixture is used again here, so this also relies on the menu
    // keeping one page object across visits.
    menu.menu.GoToPtMain();
    ASSERT_NE(menu.page->GetMainDialog(), nullptr);
    EXPECT_EQ(menu.page->GetMainDialog()->GetId(), String("mainmenu_privatetournament"));
}

TEST(StatePtMain, PlayWithoutTheTournamentPlayersProfileSaysSoAndItsOkayLeadsToTheLogin)
{
    PtMenu menu;
    menu.Press(menu.page->GetInfoBox(), "okay");
    menu.Press(menu.page->GetMainDialog(), "play");
    // Found by id in the page's dialogs, not through GetMainDialog, since the tournament dialog
    // was the main one when play was pressed.
    GuiDialog* box = menu.page->FindDialog("messagebox");
    ASSERT_NE(box, nullptr);
    menu.Press(box, "okay");
    EXPECT_STREQ(menu.menu.GetTopState()->GetType().GetName(), "Ro3.Menu::StateLogin");
}

TEST(StatePtMain, AFetchedTournamentStartsAndAnotherPoppedStateStartsNothing)
{
    PtMenu menu;
    auto* fetch = dynamic_cast<Menu::StateGetPt*>(menu.menu.GetGetPt());
    ASSERT_NE(fetch, nullptr);
    // Pops the fetch state by hand without a server answer, so only the number of starts is
    // checked and not the id.
    menu.page->OnStatePopped(fetch);
    EXPECT_EQ(menu.page->started.size(), 1u);
    // Another popped state starts nothing.
    menu.page->OnStatePopped(menu.menu.GetMain());
    EXPECT_EQ(menu.page->started.size(), 1u);
    // The engine's page only logs that the game must start it.
    LogCapture log;
    Menu::StatePtMain engine;
    engine.StartPrivateTournament(3, fetch->GetTournament());
    EXPECT_TRUE(log.Contains("Ro3::StatePtMain: overwrite 'StartPrivateTournament'"));
}

} // namespace StatePtMainTestLocal
