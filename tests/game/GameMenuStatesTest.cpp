/*
 * These tests drive a menu mode through its credits, track selection, video start and cash game
 * states and check which state ends on top, what its dialog shows and what the profile stores.
 * Most use the GameMenu fixture, which joins small GUI markup, a string table, a track config and
 * one active profile, then opens the mode on the main menu. A test sets profile values first,
 * since states read them on entry, then calls a GoTo method or passes an element to the top state.
 * The last test wires its own setup, because it needs other dialogs and a replaced cash step.
 */
#include "game/GameMenuStates.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/System.h"
#include "game/MenuMode.h"
#include "game/StateMenuStartCash.h"
#include "gui/stack/GuiStack.h"
#include "app/startup/CommandLineOptions.h"
#include "gui/widgets/GuiButton.h"
#include "modestates/ModeStatesTestSupport.h"
#include "menu/VideoHelpStates.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/settings/AppearanceSettings.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace GameMenuStatesTestLocal {

using namespace Ro3;

// The two credits dialogs differ in id, which is how the credits test tells one column from two.
// Button weatherN and image tournamentN with the same N belong to the same weather.
const char* const kGui = "<gui><dialog id='mainmenu'><button id='play'/><button id='cashgame'/></dialog>"
                         "<dialog id='credits'><p id='message'/><button id='back'/></dialog>"
                         "<dialog id='credits_columns'><p id='message1'/><p id='message2'/></dialog>"
                         "<dialog id='trackselection'><button id='track_1'/><button id='track_2'/>"
                         "<button id='weather0'/><button id='weather1'/><button id='weather2'/>"
                         "<img id='tournament0'/><img id='tournament1'/><img id='tournament2'/>"
                         "<button id='race'/></dialog>"
                         "<hud id='ad_menuback_skier'/></gui>";

// Tests use both keys of a track: SetTrack takes the name and SelectTrack the id, so "schl_vip"
// and 2 mean the same track here.
const char* const kConfig = "<appconfig><tracks><track id='1' name='hill'/><track id='2' name='schl_vip'/>"
                            "</tracks></appconfig>";

// The track selection with every configured track installed.
class InstalledTrackSelection : public StateMenuTrackSelection {
public:
    // A track counts as installed when the config has a name for its id, so with kConfig ids 1 and
    // 2 pass without any track content on disk.
    bool IsTrackAvailable(int32_t trackId) override
    {
        System* system = GetSystem();
        AppConfig* config = system->GetApplication()->GetAppConfig();
        return !config->GetTrackName(trackId).IsEmpty();
    }
};

class TestMenuMode : public MenuMode {
public:
    // The mode gets its track selection from this factory method, so overriding it is enough to
    // swap in the variant above.
    StateMachineState* CreateTrackSelection() override { return new InstalledTrackSelection(); }
};

// Member order matters: host comes before profiles, which keeps a pointer to it, and menu comes
// last, so it is destroyed before everything it works with.
struct GameMenu {
    explicit GameMenu(const char* strings = "<strings><group/></strings>") : scope(kGui, strings), profiles(&host)
    {
        auto* document = new TiXmlDocument();
        document->Parse(kConfig);
        config = std::make_unique<AppConfig>(document);
        // The active id must match the one Active() looks up.
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        // The application only borrows these pointers. They are set before the mode opens, because
        // the states reach profile and config through the application.
        scope.application.profileConfig = &profiles;
        scope.application.appConfig = config.get();
        // Both tracks known, so the selection keeps the profile's track.
        Active()->SetTrackCount(2);
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
    }
    // The body runs before any member is destroyed, so the mode closes while profiles and config
    // still exist. The pointers are then cleared because scope outlives both objects.
    ~GameMenu()
    {
        if (scope.application.IsModeOpen(&menu))
            scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
        scope.application.appConfig = nullptr;
    }
    Profile* Active() { return profiles.FindProfile("a"); }
    std::string Top() const { return menu.GetTopState()->GetType().GetName(); }
    // Gives null when the top state is not a ModeStateBase. Element() uses the result unchecked,
    // so call it only with such a state on top.
    ModeStateBase* TopState() const { return dynamic_cast<ModeStateBase*>(menu.GetTopState()); }
    GuiElement* Element(const char* id) { return Ro3ModeStatesTest::FindElement(TopState()->GetMainDialog(), id); }
    bool Selected(const char* id) { return dynamic_cast<GuiButton*>(Element(id))->IsSelected(); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    std::unique_ptr<AppConfig> config;
    TestMenuMode menu;
};

// Only an edition whose string table holds an empty second credits text keeps
// the credits in one column.
TEST(GameMenuStates, TheCreditsShowTwoColumnsUnlessTheSecondTextIsEmpty)
{
    // The first table has no credits_message_zeb entry at all and still expects two columns, so a
    // missing entry must not be treated like one without text.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"<strings><group/></strings>", "credits_columns"},
        {"<strings><group><s id='credits_message_zeb'>More</s></group></strings>", "credits_columns"},
        {"<strings><group><s id='credits_message_zeb'></s></group></strings>", "credits"},
    };
    for (const auto& [strings, shown] : cases) {
        GameMenu menu(strings);
        menu.menu.GoToCredits();
        ASSERT_EQ(menu.Top(), "StateMenuCredits");
        EXPECT_EQ(menu.TopState()->GetMainDialog()->GetId(), String(shown)) << strings;
        // One open dialog means the other layout was not opened as well.
        EXPECT_EQ(menu.TopState()->GetOpenDialogs().size(), 1u) << strings;
    }
}

TEST(GameMenuStates, TheWeatherButtonsStoreSunSnowAndIce)
{
    GameMenu menu;
    menu.Active()->SetTrack("hill");
    menu.menu.GoToTrackSelection();
    ASSERT_EQ(menu.Top(), "StateMenuTrackSelection");
    // Button numbers are not the stored values: weather0 stores 3, weather1 stores 4 and weather2
    // stores 2. Each press expects a value different from the one before, so a press that did
    // nothing would fail.
    const std::vector<std::pair<const char*, int32_t>> cases = {{"weather1", 4}, {"weather2", 2}, {"weather0", 3}};
    for (const auto& [button, weather] : cases) {
        menu.TopState()->OnElementAction(menu.Element(button));
        EXPECT_EQ(menu.Active()->GetWeather(), weather) << button;
    }
}

TEST(GameMenuStates, EnteringTheTrackSelectionReplacesWeathersWithoutAButtonAndIceOnTheVipTrack)
{
    // Each row holds the track, the stored weather, the weather expected after entry and the
    // button expected to be selected. Values 1 and 6 have no button and become 3, while 2 survives
    // on hill but becomes 3 on schl_vip.
    const std::vector<std::tuple<const char*, int32_t, int32_t, const char*>> cases = {
        {"hill", 1, 3, "weather0"}, {"hill", 6, 3, "weather0"}, {"hill", 4, 4, "weather1"},
        {"hill", 2, 2, "weather2"}, {"schl_vip", 2, 3, "weather0"},
    };
    for (const auto& [track, stored, shown, button] : cases) {
        GameMenu menu;
        menu.Active()->SetTrack(track);
        menu.Active()->SetWeather(stored);
        menu.menu.GoToTrackSelection();
        EXPECT_EQ(menu.Active()->GetWeather(), shown) << track << " " << stored;
        EXPECT_TRUE(menu.Selected(button)) << track << " " << stored;
        // Comparing with the track name checks both directions: the ice button is disabled on
        // schl_vip and stays enabled on hill.
        EXPECT_EQ(dynamic_cast<GuiButton*>(menu.Element("weather2"))->IsDisabled(), std::string(track) == "schl_vip");
    }
}

TEST(GameMenuStates, ChoosingTheVipTrackWhileIceIsSelectedMovesToSun)
{
    GameMenu menu;
    menu.Active()->SetTrack("hill");
    menu.Active()->SetWeather(2);
    menu.menu.GoToTrackSelection();
    auto* screen = dynamic_cast<StateMenuTrackSelection*>(menu.menu.GetTrackSelection());
    // The screen is already open with 2 stored, which hill allows, so the correction to 3 has to
    // come from this change of track and not from the entry.
    screen->SelectTrack(2);
    EXPECT_EQ(menu.Active()->GetWeather(), 3);
    EXPECT_TRUE(menu.Selected("weather0"));
    EXPECT_TRUE(dynamic_cast<GuiButton*>(menu.Element("weather2"))->IsDisabled());
}

// A manager whose badge update left a changed look behind.
class CachingAchievements : public AchievementManager {
public:
    // Sets the manager's cached look directly, so no badge update has to run.
    void Cache(Object* appearance) { mCachedAppearance = appearance; }
};

// The fetched achievements reach the manager; a look their badge changed is
// taken over by the track selection, which enters itself again to store it,
// and is no longer cached.
TEST(GameMenuStates, ALookTheFetchedAchievementsChangedIsTakenOverByTheTrackSelection)
{
    GameMenu menu;
    CachingAchievements achievements;
    menu.scope.application.achievementManager = &achievements;
    menu.menu.GoToTrackSelection();
    auto* selection = dynamic_cast<StateMenuTrackSelection*>(menu.TopState());
    ASSERT_NE(selection, nullptr);
    // The fetch state is never entered. Passing it to OnStatePopped by hand plays the moment it
    // returns to the selection.
    auto* fetch = dynamic_cast<Menu::StateGetAchievements*>(menu.menu.GetGetAchievements());
    ASSERT_NE(fetch, nullptr);
    // Nothing cached: the page stays as it is.
    {
        // This capture starts after the first entry into the selection and ends with the block, so
        // neither check can pick up an entry logged earlier.
        LogCapture quiet;
        selection->OnStatePopped(fetch);
        EXPECT_FALSE(quiet.Contains("entered 'StateMenuTrackSelection'"));
    }
    Ptr<AppearanceSettings> changed(new AppearanceSettings());
    changed->SetGender(1);
    achievements.Cache(changed.Get());
    LogCapture log;
    selection->OnStatePopped(fetch);
    EXPECT_EQ(achievements.GetCachedAppearance(), nullptr);
    EXPECT_TRUE(log.Contains("entered 'StateMenuTrackSelection'"));
    // achievements is declared after menu and so destroyed first, while the fixture's destructor
    // still has to close the mode.
    menu.scope.application.achievementManager = nullptr;
}

// In a video race each weather of the selected track with a video tournament
// shows its marker and carries the tournament's id; later records win.
TEST(GameMenuStates, VideoTournamentsMarkTheirWeathersOnTheSelectedTrack)
{
    GameMenu menu;
    menu.Active()->SetTrack("hill");
    // Both flags are needed before the assert on CanAutoLogin, and the protocol is marked as
    // logged in separately.
    menu.Active()->SetRegistered(true);
    menu.Active()->SetLoginOk(true);
    ASSERT_TRUE(menu.Active()->CanAutoLogin());
    menu.scope.protocol->SetLoggedIn(true);
    menu.menu.GoToStartVideo();
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateStartVideo");
    // After the count 4, each record is a label, an id, a track and a weather. A gives id 7 to
    // track 1, weather 4, which is weather1. B is for track 2 and is ignored. C and D both name
    // track 1, weather 2, so weather2 ends with 10 instead of 9. No record has weather 3, so
    // weather0 stays unmarked.
    menu.scope.Answer(menu.menu, menu.menu.GetStartVideo(),
                      "startvideomode;0;4;A;7;1;4;B;8;2;4;C;9;1;2;D;10;1;2\ngetproperty;0\n");
    ASSERT_EQ(menu.Top(), "StateMenuTrackSelection");
    EXPECT_FALSE(menu.Element("tournament0")->IsVisible());
    EXPECT_TRUE(menu.Element("tournament1")->IsVisible());
    EXPECT_TRUE(menu.Element("tournament2")->IsVisible());
    EXPECT_EQ(menu.Element("weather0")->GetUserId(), String(""));
    EXPECT_EQ(menu.Element("weather1")->GetUserId(), String("7"));
    EXPECT_EQ(menu.Element("weather2")->GetUserId(), String("10"));
}

// Without a version hash the cash game needs the updater first (a build
// without the updater page logs that it has none to go to).
TEST(GameMenuStates, TheCashGameStoresItsRaceTypeAndWithoutAVersionHashAsksForTheUpdater)
{
    GameMenu menu;
    ASSERT_EQ(menu.Top(), "StateMenuMain");
    ASSERT_TRUE(menu.scope.application.GetVersionHash().IsEmpty());
    LogCapture log;
    menu.TopState()->OnElementAction(menu.Element("cashgame"));
    // The race type is stored even though the way into the cash games stops at the updater.
    EXPECT_EQ(menu.Active()->GetSelectedRaceType(), 6);
    EXPECT_TRUE(log.Contains("no state 'Updater' to go to") || menu.Top() == "Ro3.Menu::StateUpdater");
}

// A developer's game (and one with a version hash) goes on from "cashgame"
// into the cash games: logged out, through the login, which leads to the
// step that opens the cash mode.
TEST(GameMenuStates, TheCashGameOfADevelopersGameGoesOnlineOnTheWayToTheCashGames)
{
    // The fixture is the same as in the previous test, so the different path comes from the start
    // options applied below.
    GameMenu menu;
    CommandLineOptions options("game.exe -game Ski -edition demo -language en -omrapath o -developer 1");
    menu.scope.application.PreStartup(nullptr, &options); // stops for want of content, after the flags
    ASSERT_TRUE(Application::IsDeveloperMode());
    LogCapture log;
    menu.TopState()->OnElementAction(menu.Element("cashgame"));
    EXPECT_EQ(menu.Active()->GetSelectedRaceType(), 6);
    // A player without an account is offered the sign-up first.
    ASSERT_EQ(menu.Top(), "Ro3.Menu::StateSignup");
    EXPECT_FALSE(log.Contains("Updater"));
    // The walk ends at the sign-up. The cash step is only checked to exist with the expected type,
    // not entered.
    ASSERT_NE(menu.menu.GetStartCash(), nullptr);
    EXPECT_EQ(menu.menu.GetStartCash()->GetType().GetName(), std::string("StateMenuStartCash"));
}

// The step into the cash games opens the cash mode once, on the update after
// it was entered; when that cannot be done a box says so and "okay" leads back
// to the play menu.
class CountingStartCash : public StateMenuStartCash {
public:
    // Stands in for the real opening: it counts the calls and reports the result the test chose,
    // so both outcomes can be played without a cash mode.
    bool OpenCashMode() override
    {
        ++opened;
        return opens;
    }
    int opened = 0;
    bool opens = false;
};

class StartCashMenu : public TestMenuMode {
public:
    StateMachineState* CreateStartCash() override { return new CountingStartCash(); }
};

TEST(GameMenuStates, TheStepIntoTheCashGamesOpensTheCashModeOnceOrSaysItCannot)
{
    // Unlike kGui, this markup has the message box for the failure case and the play menu that
    // "okay" returns to.
    const char* const gui = "<gui><dialog id='mainmenu'><button id='play'/></dialog>"
                            "<dialog id='playmenu'><button id='training'/></dialog>"
                            "<dialog id='messagebox'><p id='message'/><button id='okay'/></dialog>"
                            "<hud id='ad_menuback_skier'/></gui>";
    for (const bool opens : {true, false}) {
        LogCapture log;
        Ro3ModeStatesTest::Scope scope(gui);
        ProfileTest::FakeHost host;
        ProfileTest::TestProfileConfig profiles(&host);
        profiles.Load(ProfileTest::ParseDocument("<profiles active='a'><profile id='a'/></profiles>"));
        scope.application.profileConfig = &profiles;
        StartCashMenu menu;
        menu.Initialize();
        scope.application.OpenMode(&menu, nullptr);
        auto* step = dynamic_cast<CountingStartCash*>(menu.GetStartCash());
        ASSERT_NE(step, nullptr);
        step->opens = opens;
        menu.GoToStartCash();
        // Comparing the pointers shows that the menu entered the same counting object the test
        // configured.
        ASSERT_EQ(menu.GetTopState(), step);
        EXPECT_EQ(step->opened, 0) << "not while the menu changes into the step";
        step->Update(0.02);
        // The second update must not open the mode again, whether the first attempt succeeded or
        // failed.
        step->Update(0.02);
        EXPECT_EQ(step->opened, 1) << opens;
        GuiStack* stack = step->GetDialogStack();
        ASSERT_NE(stack, nullptr);
        // The box is expected exactly when opening failed: with opens true the lookup must give
        // null, with false it must find the dialog.
        EXPECT_EQ(stack->FindDialog(String("messagebox")) != nullptr, !opens) << opens;
        if (!opens) {
            EXPECT_TRUE(log.Contains("the cash games could not be opened"));
            step->OnGuiEvent(stack->FindDialog(String("messagebox"))->FindElementById("okay", false));
            EXPECT_EQ(std::string(menu.GetTopState()->GetType().GetName()), "StateMenuPlay");
        }
        // The mode is closed and the profile pointer cleared before the locals go, since scope is
        // declared first and outlives menu and profiles.
        scope.application.CloseMode(&menu);
        scope.application.profileConfig = nullptr;
    }
}

} // namespace GameMenuStatesTestLocal
