#include "menu/MenuModeBase.h"

#include "app/application/CommonModeAccess.h"
#include "menu/MenuStates.h"
#include "modestates/ModeStatesTestSupport.h"
#include "modestates/StateCredits.h"
#include "profile/store/ProfileTestDoubles.h"
#include "render/Renderer.h"
#include "support/LogCapture.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MenuModeBaseTestLocal {

using namespace Ro3;

const char* const kGui = "<gui>"
                         "<dialog id='mainmenu'><button id='play'/><button id='credits'/></dialog>"
                         "<dialog id='playmenu'><button id='training'/><button id='back'/></dialog>"
                         "<dialog id='trackselection'><button id='race'/></dialog>"
                         "<dialog id='trackselection_trackinfo'><button id='picture'/></dialog>"
                         "<dialog id='credits'><button id='back'/></dialog>"
                         "<hud id='ad_menuback_top'/><hud id='ad_menuback_bottom'/>"
                         "</gui>";
const char* const kStrings = R"(<strings><group>
  <s id="helpbox_StatePlay">How to play.</s>
</group></strings>)";

class RecordingCommon : public CommonModeAccess {
public:
    void SetRacing(bool, bool) override {}
    void ShowHelpBox(const String& name) override { shown.push_back(name.GetText()); }
    std::vector<std::string> shown;
};

// A menu with no screen for three of its states, as a game may leave them out.
class TestMenu : public MenuModeBase {
public:
    CommonModeAccess* GetCommonMode() override { return &common; }
    StateMachineState* CreateRanking() override { return nullptr; }
    StateMachineState* CreateCreateFriendMatch() override { return nullptr; }
    StateMachineState* CreateAcquireFriendMatch() override { return nullptr; }
    RecordingCommon common;
};

struct Menu {
    explicit Menu(bool canAutoLogin = false) : scope(kGui, kStrings), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        EXPECT_TRUE(profiles.SetActiveProfile("a"));
        profile = profiles.GetActiveProfile();
        profile->SetRegistered(canAutoLogin);
        profile->SetLoginOk(canAutoLogin);
        profile->SetShowAgb(false);
        scope.application.profile = profile;
        menu.Initialize();
    }
    ~Menu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profile = nullptr;
    }
    void Open(StateMachineState* initial = nullptr) { scope.application.OpenMode(&menu, initial); }
    std::string Top() const
    {
        StateMachineState* top = menu.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    Profile* profile = nullptr;
    TestMenu menu;
};

TEST(MenuModeBase, EveryBuiltScreenIsRegisteredUnderItsEngineType)
{
    Menu menu;
    const std::vector<std::pair<ModeState*, const char*>> states = {
        {menu.menu.GetMain(), "Ro3.Menu::StateMain"},
        {menu.menu.GetPlay(), "Ro3.Menu::StatePlay"},
        {menu.menu.GetTrackSelection(), "Ro3.Menu::StateTrackSelection"},
        {menu.menu.GetCredits(), "Ro3.Menu::StateCredits"},
        {menu.menu.GetSetProperty(), "Ro3.StateSetProperty"},
    };
    for (const auto& [state, name] : states) {
        ASSERT_NE(state, nullptr) << name;
        EXPECT_STREQ(state->GetType().GetName(), name);
    }
    EXPECT_EQ(menu.menu.GetRanking(), nullptr);
}

// A go-to operation of a state this build has no screen for (its accessor
// gives null) logs and leaves the stack as it is.
TEST(MenuModeBase, GoingToAMissingStateLogsAndChangesNothing)
{
    Menu menu;
    menu.Open();
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    LogCapture log;
    menu.menu.GoToRanking();
    menu.menu.GoToCreateFriendMatch();
    menu.menu.GoToAcquireFriendMatch();
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    EXPECT_EQ(menu.menu.GetStateCount(), 1);
    EXPECT_TRUE(log.Contains("no state 'Ranking' to go to"));
    EXPECT_TRUE(log.Contains("no state 'CreateFriendMatch' to go to"));
    EXPECT_TRUE(log.Contains("no state 'AcquireFriendMatch' to go to"));
}

TEST(MenuModeBase, ChangingToAStateLowerOnTheStackUnwindsToIt)
{
    Menu menu;
    menu.Open();
    menu.menu.PushState(menu.menu.GetPlay());
    menu.menu.PushState(menu.menu.GetTrackSelection());
    ASSERT_EQ(menu.menu.GetStateCount(), 3);
    menu.menu.ChangeState(menu.menu.GetMain());
    EXPECT_EQ(menu.menu.GetStateCount(), 1);
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
    // The main menu was re-activated: its dialog is open again.
    auto* main = dynamic_cast<ModeStateBase*>(menu.menu.GetMain());
    ASSERT_NE(main->GetMainDialog(), nullptr);
    EXPECT_EQ(std::string(main->GetMainDialog()->GetId().GetText()), "mainmenu");
}

// Over the HTTP protocol the profile's auto-login decides the logged-in flag;
// no login is sent and the main menu opens.
TEST(MenuModeBase, AFirstOpeningOverHttpTakesTheAutoLoginRuleAndShowsTheMainMenu)
{
    for (const bool canAutoLogin : {true, false}) {
        Menu menu(canAutoLogin);
        menu.scope.protocol->SetLoggedIn(!canAutoLogin);
        menu.Open();
        EXPECT_EQ(menu.scope.protocol->IsLoggedIn(), canAutoLogin);
        EXPECT_EQ(menu.scope.protocol->flushes, 0);
        EXPECT_EQ(menu.Top(), "Ro3.Menu::StateMain");
        EXPECT_NE(menu.menu.GetTopBanner(), nullptr);
        EXPECT_NE(menu.menu.GetBottomBanner(), nullptr);
    }
}

TEST(MenuModeBase, OpeningOntoAChosenPageUpdatesTheFlagAndStaysThere)
{
    Menu menu(true);
    menu.scope.protocol->SetLoggedIn(false);
    menu.Open(menu.menu.GetPlay());
    EXPECT_TRUE(menu.scope.protocol->IsLoggedIn());
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StatePlay");
    EXPECT_EQ(menu.menu.GetStateCount(), 1);
}

TEST(MenuModeBase, AHelpBoxShowsOnTheFirstEntryOnlyAndNeverWhenSwitchedOff)
{
    Menu menu;
    menu.Open();
    menu.menu.GoToPlay();
    menu.menu.GoToMain();
    menu.menu.GoToPlay();
    // Main menu and play menu once each, however often they are entered.
    EXPECT_EQ(menu.menu.common.shown, (std::vector<std::string>{"Menu::StateMain", "Menu::StatePlay"}));

    Menu off;
    off.profile->SetShowHelpBoxes(false);
    off.Open();
    off.menu.GoToPlay();
    EXPECT_TRUE(off.menu.common.shown.empty());
}

TEST(MenuModeBase, ThePlayMenuLeadsToTheTrackSelectionAsATrainingRace)
{
    Menu menu;
    menu.profile->SetSelectedRaceType(2);
    menu.Open();
    menu.menu.GoToPlay();
    auto* play = dynamic_cast<ModeStateBase*>(menu.menu.GetPlay());
    ASSERT_NE(play->GetMainDialog(), nullptr);
    play->OnGuiEvent(play->GetMainDialog()->FindElementById("training", false));
    EXPECT_EQ(menu.Top(), "Ro3.Menu::StateTrackSelection");
    EXPECT_EQ(menu.menu.GetRaceType(), 0);
}

TEST(MenuModeBase, DeactivationClosesTheBannersAndEmptiesTheStack)
{
    Menu menu;
    menu.Open();
    menu.scope.application.CloseMode(&menu.menu);
    EXPECT_EQ(menu.menu.GetTopBanner(), nullptr);
    EXPECT_EQ(menu.menu.GetBottomBanner(), nullptr);
    EXPECT_EQ(menu.menu.GetStateCount(), 0);
}

// Pictures that finish loading after a number of loader steps (never when negative).
class SlowTextures : public Ro3Test::StubTextureManager {
public:
    void PrepareTextures() override { ++steps; }
    bool AreAllTexturesLoaded() override { return stepsToLoad >= 0 && steps >= stepsToLoad; }
    int steps = 0;
    int stepsToLoad = -1;
};

class PictureRenderer : public Renderer {
public:
    PictureRenderer() : Renderer(FrameBufferDescription(), 64, 64) {}
    void SetFrameTime(double, double) override {}
    void ClearBuffers() override {}
    void DisplayBackBuffer() override {}
    TextureManager* GetTextureManager() override { return &textures; }
    SlowTextures textures;
};

// Every track counts as installed.
class InstalledTracks : public Ro3::Menu::StateTrackSelection {
public:
    bool IsTrackAvailable(int32_t) override { return true; }
};

class TrackMenu : public TestMenu {
public:
    StateMachineState* CreateTrackSelection() override { return new InstalledTracks(); }
};

// The wait for a chosen track's pictures: loader steps with a pause of 100 ms
// between them, at most five seconds of pauses, then a line and the menu goes on.
TEST(MenuModeBase, ChoosingATrackWaitsForItsPicturesAtMostFiveSeconds)
{
    struct Case {
        int stepsToLoad;
        int pauses;
        bool line;
    };
    const Case cases[] = {{0, 0, false}, {3, 3, false}, {-1, 50, true}};
    for (const Case& c : cases) {
        Ro3ModeStatesTest::Scope scope(kGui, kStrings);
        PictureRenderer renderer;
        renderer.textures.stepsToLoad = c.stepsToLoad;
        scope.system.renderer = &renderer;
        int paused = 0;
        int pausedMilliseconds = 0;
        Ro3::Menu::StateTrackSelection::SetPause([&](int32_t milliseconds) {
            ++paused;
            pausedMilliseconds += milliseconds;
        });
        {
            TrackMenu menu;
            menu.Initialize();
            scope.application.OpenMode(&menu, nullptr);
            menu.GoToTrackSelection();
            auto* selection = dynamic_cast<Ro3::Menu::StateTrackSelection*>(menu.GetTrackSelection());
            ASSERT_NE(selection, nullptr);
            ASSERT_NE(selection->GetInfoDialog(), nullptr);
            LogCapture log;
            selection->SelectTrack(1);
            EXPECT_EQ(paused, c.pauses) << c.stepsToLoad;
            EXPECT_EQ(pausedMilliseconds, c.pauses * 100) << c.stepsToLoad;
            EXPECT_EQ(renderer.textures.steps, c.pauses) << c.stepsToLoad;
            EXPECT_EQ(log.Contains("not loaded after 5000 ms, going on"), c.line) << c.stepsToLoad;
            scope.application.CloseMode(&menu);
        }
        Ro3::Menu::StateTrackSelection::SetPause(nullptr);
        scope.system.renderer = nullptr;
    }
}

} // namespace MenuModeBaseTestLocal
