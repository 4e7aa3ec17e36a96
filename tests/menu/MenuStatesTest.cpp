#include "menu/MenuStates.h"

#include "app/console/PropertyContainer.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "menu/MenuModeBase.h"
#include "menu/VideoHelpStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"

#include <gtest/gtest.h>

#include <string>

namespace MenuStatesTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><p id='version'/><button id='play'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='qualify'/>"
                         "<button id='challenge'/><button id='online'/><button id='offline'/>"
                         "<button id='ranking'/><button id='friendmatch'/><button id='achievements'/><button id='back'/>"
                         "</dialog>"
                         "<dialog id='achievements'><button id='back'/></dialog>"
                         "<dialog id='ranking'><p id='tournament'/><button id='back'/></dialog>"
                         "<dialog id='friendmatch_create'><button id='invite'/><button id='back'/></dialog>"
                         "<dialog id='trackselection'><button id='back'/></dialog>"
                         "<dialog id='background'/>"
                         "</gui>";

// A store that counts its saves instead of writing a file.
class CountingStore : public ProfileTest::TestProfileConfig {
public:
    using ProfileTest::TestProfileConfig::TestProfileConfig;
    bool Save() override
    {
        ++saves;
        return true;
    }
    int saves = 0;
};

struct MainMenu {
    explicit MainMenu(const char* versionHash) : scope(kGui), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &profiles;
        scope.application.GetProperties()->SetString("game", "Ski");
        scope.application.GetProperties()->SetString("versionhash", versionHash);
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    ~MainMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
    ModeStateBase* Top() { return dynamic_cast<ModeStateBase*>(menu.GetTopState()); }
    void Press(const char* id) { Top()->OnElementAction(Top()->GetMainDialog()->FindElementById(id, false)); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    CountingStore profiles;
    MenuModeBase menu;
};

TEST(MenuStates, TheVersionTextCountsFromTheNumberAfterTheGameName)
{
    struct Case {
        const char* hash;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"Ski.7.abc", L"v1.08"},   {"Ski.12.ff00", L"v1.13"}, {"", L"v1.00"},
        {"Ski.12", L"v1.01"},      {"Ski..x", L"v1.01"},     {"Ski.x7.a", L"v1.01"},
        {"Ski.99999999999999.a", L"v1.01"},
    };
    for (const Case& c : cases) {
        MainMenu page(c.hash);
        auto* main = dynamic_cast<Menu::StateMain*>(page.Top());
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->GetVersionText(), c.text) << c.hash;
        auto* version = dynamic_cast<GuiText*>(main->GetMainDialog()->FindElementById("version", false));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->GetText(), c.text) << c.hash;
    }
}

TEST(MenuStates, TheOnlineRacesStoreTheirRaceTypeAndGoOnlineFirstWhenLoggedOut)
{
    MainMenu page("Ski.7.abc");
    page.Press("play");
    ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StatePlay");
    GuiDialog* dialog = page.Top()->GetMainDialog();
    EXPECT_FALSE(dialog->FindElementById("online", false)->IsVisible());
    EXPECT_TRUE(dialog->FindElementById("offline", false)->IsVisible());
    page.Press("qualify");
    EXPECT_EQ(page.profiles.GetActiveProfile()->GetRaceType(), 2);
    // Not registered: the go-online step offers the sign-up, which this menu lacks a dialog for.
    EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateSignup");
}

TEST(MenuStates, ThePlayMenuLeadsToTheRankingsAndTheFriendMatchOnlineAndGoesOnlineFirstWhenLoggedOut)
{
    const struct {
        const char* button;
        StateMachineState* (*page)(MenuModeBase&);
    } cases[] = {{"ranking", [](MenuModeBase& menu) -> StateMachineState* { return menu.GetRanking(); }},
                 {"friendmatch", [](MenuModeBase& menu) -> StateMachineState* { return menu.GetCreateFriendMatch(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        {
            MainMenu page("Ski.7.abc");
            page.scope.protocol->SetLoggedIn(true);
            page.Press("play");
            page.Press(c.button);
            ASSERT_NE(c.page(page.menu), nullptr);
            EXPECT_TRUE(page.menu.HasStateOfType(c.page(page.menu)));
        }
        MainMenu page("Ski.7.abc");
        page.Press("play");
        page.Press(c.button);
        EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateSignup");
        EXPECT_FALSE(page.menu.HasStateOfType(c.page(page.menu)));
    }
}

// "achievements" fetches what this run lacks, each step after the last one
// answered, and ends on the achievements page: the configuration once a run,
// the player's achievements when they are due, else the page at once.
TEST(MenuStates, ThePlayMenusAchievementsFetchWhatIsMissingThenShowThePage)
{
    Menu::ResetAchievementMemory();
    MainMenu page("Ski.7.abc");
    page.scope.protocol->SetLoggedIn(true);
    page.Press("play");
    page.Press("achievements");
    ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateGetAchievementConfig");
    page.scope.Answer(page.menu, page.menu.GetGetAchievementConfig(), "getachievementconfig;0;((1,2,3,4,5))\n");
    ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateGetAchievements");
    page.scope.Answer(page.menu, page.menu.GetGetAchievements(), "getachievements;0;(p);((47,1));();()\n");
    EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateAchievements");

    // Fetched just now: the page opens at once, with nothing sent.
    page.Press("back");
    ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StatePlay");
    const int32_t flushes = page.scope.protocol->flushes;
    page.Press("achievements");
    EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateAchievements");
    EXPECT_EQ(page.scope.protocol->flushes, flushes);
    Menu::ResetAchievementMemory();
}

// A fetch that failed leaves the player in the play menu.
TEST(MenuStates, AFailedAchievementsFetchStaysInThePlayMenu)
{
    Menu::ResetAchievementMemory();
    MainMenu page("Ski.7.abc");
    page.scope.protocol->SetLoggedIn(true);
    page.Press("play");
    page.Press("achievements");
    page.scope.Answer(page.menu, page.menu.GetGetAchievementConfig(), "getachievementconfig;7;refused\n");
    EXPECT_FALSE(page.menu.HasStateOfType(page.menu.GetGetAchievements()));
    EXPECT_FALSE(page.menu.HasStateOfType(page.menu.GetAchievements()));
    Menu::ResetAchievementMemory();
}

TEST(MenuStates, LeavingTheTrackSelectionSavesTheProfileStore)
{
    MainMenu page("Ski.7.abc");
    page.Press("play");
    page.Press("training");
    ASSERT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StateTrackSelection");
    const int saves = page.profiles.saves;
    page.Press("back");
    EXPECT_STREQ(page.Top()->GetType().GetName(), "Ro3.Menu::StatePlay");
    EXPECT_EQ(page.profiles.saves, saves + 1);
}

TEST(MenuStates, TheTrackSelectionsNameGainsVideoWhileTheVideoRaceIsChosen)
{
    MainMenu page("Ski.7.abc");
    page.Press("play");
    page.Press("training");
    auto* selection = dynamic_cast<Menu::StateTrackSelection*>(page.Top());
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->GetStateName(), String("Menu::StateTrackSelection"));
    page.menu.SetRaceType(5);
    EXPECT_EQ(selection->GetStateName(), String("Menu::StateTrackSelection_Video"));
}

} // namespace MenuStatesTestLocal
