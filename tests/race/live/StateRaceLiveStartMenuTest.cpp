/*
 * Drives the live start menu through its ski page, friends page and broadcast polling without a
 * server. A LiveMenu loads a small gui and a profile, opens a LiveMenuMode on its start menu, and
 * lets a test click elements by id. Requests the menu sends end up in the sent list of
 * HeldStartMenu. Answer() then parses a reply into the last of them and passes a SessionEvent
 * through the mode, so a test has to trigger a request before it answers one. The remaining fakes
 * record what the menu hands on: saves, pushed states, followed broadcasts and replays.
 */
#include "race/live/StateRaceLiveStartMenu.h"

#include "app/startup/CommandLineOptions.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiSlider.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "profile/settings/GameProfile.h"
#include "profile/settings/SkiSettings.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/base/RaceModeBase.h"
#include "race/live/LiveBroadcastFollower.h"
#include "race/live/LiveFriendList.h"
#include "race/live/StateRaceLiveFriend.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace StateRaceLiveStartMenuTestLocal {

using namespace Ro3;

// Builds the dialogs the menu looks up by id. The three ski values and the six friend rows come
// from loops, so a row's elements share its number as suffix: row 2 has name2, rank2, time2,
// ghost2 and remove2.
std::string LiveMenuGui()
{
    std::string gui =
        "<gui>"
        "<dialog id='background' width='1'/>"
        "<dialog id='race_startmenu' width='0.5'><p id='race_startmenu_title'/><p id='hardcoremode'/>"
        "<p id='startsleft'/><button id='race'/><button id='ghost'/><button id='ski'/><button id='friends'/>"
        "<button id='menu'/></dialog>"
        "<dialog id='race_startmenu_trackname' width='0.3'><p id='track'/><img id='weather'/></dialog>"
        "<dialog id='race_startmenu_profilename' width='0.3'><p id='profile_name'/><img id='flag'/></dialog>"
        "<dialog id='race_ski' width='0.5'>";
    // The position in this array becomes the userid of the slider, input and both buttons of a
    // value. Values() and SetValues() use the same order: carve, grip, speed.
    const char* names[3] = {"carve", "grip", "speed"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = names[i];
        const std::string user = " userid='" + std::to_string(i) + "'";
        gui += "<slider id='" + n + "_slide'" + user + " min='0' max='100'/><input id='" + n + "_value'" + user +
               "/><button id='" + n + "_plus'" + user + "/><button id='" + n + "_minus'" + user + "/>";
    }
    // All four presets share one radio group, so at most one is expected to be selected.
    for (int i = 0; i < 4; ++i)
        gui += "<radio id='preset" + std::to_string(i) + "' group='preset'/>";
    gui += "<p id='sum'/></dialog><dialog id='race_friends' width='0.5'><button id='up'/><button id='down'/>"
           "<button id='add'/><input id='name'/>";
    // Six rows match the step of the menu's paging: "down" moves the first row from 0 to 6 and
    // then to 12.
    for (int n = 0; n < 6; ++n) {
        const std::string i = std::to_string(n);
        gui += "<p id='name" + i + "'/><p id='rank" + i + "'/><p id='time" + i + "'/><button id='ghost" + i +
               "'/><button id='remove" + i + "'/>";
    }
    return gui +
           "</dialog>"
           "<dialog id='networkbox' width='0.4'><p id='networkbox_message'/><button id='cancel'/></dialog>"
           "<dialog id='networkbox_retry' width='0.4'><p id='networkbox_retry_message'/><button id='retry'/>"
           "<button id='cancel'/></dialog>"
           "<dialog id='messagebox' width='0.4'><p id='messagebox_message'/><button id='okay'/></dialog>"
           "</gui>";
}

// Both texts are for the preset3 button: "Track" while the settings can be edited, "Fixed" once
// they are locked.
const char* const kLiveMenuStrings = "<strings><group><s id='dialog_preset'>Fixed</s>"
                                     "<s id='race_ski_preset3'>Track</s></group></strings>";

// The start menu with its requests kept for the test to answer.
class HeldStartMenu : public StateRaceLiveStartMenu {
public:
    // Takes ownership of the batch and keeps it even when it reports failure, so the size of sent
    // counts attempts and not successful sends.
    bool SendBatch(std::unique_ptr<CommandBatch> batch) override
    {
        sent.push_back(std::move(batch));
        return sendWorks;
    }
    bool IsUnattendedEditor() const override { return unattended; }
    bool sendWorks = true;
    // Set to true to make the menu act as the TV editor, which goes over to a replay when it finds
    // a new broadcast.
    bool unattended = false;
    // Returns the request data of the first command in a batch as text. The index is not checked,
    // so a test asserts the size of sent before it reads an entry.
    std::string Request(size_t index) const
    {
        std::vector<uint8_t> bytes;
        sent[index]->GetCommand(0)->GetRequestData(bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    std::vector<std::unique_ptr<CommandBatch>> sent;
};

// The friend search, which the test answers by hand.
class QuietFriend : public StateRaceLiveFriend {
public:
    // Calls the activation of ModeStateBase directly and so skips that of StateRaceLiveFriend.
    // Being pushed is only counted, and the test plays the outcome of the search itself.
    void OnActivation(StateMachineState* previous) override
    {
        ModeStateBase::OnActivation(previous);
        ++pushes;
    }
    int pushes = 0;
};

// The online race as the start menu sees it: its states and its friend list
// handing changes on to the menu.
class LiveMenuMode : public RaceModeBase, public LiveFriendList, public LiveBroadcastFollower {
public:
    int32_t GetRaceType() override { return raceType; }
    // These fixed values come back in the expected requests: track 3 and weather 1 in the friend
    // and broadcast requests, extra 7 as the tournament id. The name "gro" with weather 1 is also
    // the key under which ski settings are stored.
    int32_t GetTrackId() override { return 3; }
    int32_t GetWeatherId() override { return 1; }
    String GetTrackName() override { return "gro"; }
    int32_t GetRaceExtra() override { return 7; }
    void RemoveAvatars() override {}
    void FillRaceDataFromAvatars(bool) override {}
    void OpenMainMenu() override { ++menuOpened; }
    // Menu() casts to HeldStartMenu without a check, which holds only as long as this creates one.
    StateMachineState* CreateStateStartMenu() override { return new HeldStartMenu(); }
    ModeState* GetStateStartMenu() override { return GetModeState(StateRaceLiveStartMenu::TYPE); }
    void Initialize() override
    {
        // The base sets itself up before the extra state is registered. The pointer stays in
        // search so that tests can push the state and read the friend it was given.
        RaceModeBase::Initialize();
        search = new QuietFriend();
        RegisterState(search);
    }
    void AddStartMenuFriend(GhostRankInfo* row) override { Menu()->AddStartMenuFriend(row); }
    void RemoveStartMenuFriend(const std::wstring& nick) override { Menu()->RemoveStartMenuFriend(nick); }
    HeldStartMenu* Menu() { return static_cast<HeldStartMenu*>(GetStateStartMenu()); }
    std::vector<LiveBroadcastPoll::Followed>& GetFollowedBroadcasts() override { return followed; }
    // Appends to the same list that GetFollowedBroadcasts() returns, so on the next listing the
    // menu can tell known broadcasts from new ones.
    bool FollowBroadcast(const LiveBroadcastPoll::Followed& entry) override
    {
        followed.push_back(entry);
        return true;
    }
    // Counts the change without making it, so the menu stays open and the test can go on polling.
    void ChangeToReplay(int32_t) override { ++replays; }

    std::vector<LiveBroadcastPoll::Followed> followed;
    int replays = 0;
    int32_t raceType = 2;
    int menuOpened = 0;
    QuietFriend* search = nullptr;
};

// A profile store that counts saves in place of writing them and creates GameProfile objects, the
// type a test casts to when it reads back the stored ski settings.
class GameStore : public ProfileTest::TestProfileConfig {
public:
    explicit GameStore(ProfileHost* host) : ProfileTest::TestProfileConfig(host) {}
    bool Save() override
    {
        ++saves;
        return true;
    }
    int saves = 0;

protected:
    Profile* CreateProfile(TiXmlElement* element, const String& id) override
    {
        return new GameProfile(this, element, id);
    }
};

// The fixture of all tests here: one open start menu with its gui, its profile and its mode. Its
// helpers act on the menu directly and find elements in whatever dialogs are open at that moment.
class LiveMenu {
public:
    explicit LiveMenu(int32_t raceType = 2) : gui(LiveMenuGui()), scope(gui.c_str(), kLiveMenuStrings), profiles(&host)
    {
        // The profile has to be loaded and known to the application before the mode opens, since
        // the menu shows and edits settings of the active profile.
        profiles.Load(ProfileTest::ParseDocument("<profiles active='p'><profile id='p'/></profiles>"));
        scope.application.profileConfig = &profiles;
        Player()->SetGhostMode(0);
        // The race type is set before the mode is initialized and opened, because the menu decides
        // on opening whether it offers the friends page.
        mode.raceType = raceType;
        mode.Initialize();
        scope.application.OpenMode(&mode, mode.GetStateStartMenu());
    }
    ~LiveMenu()
    {
        // A test may have closed the mode already to look at what was saved, so it is closed here
        // only if it is still open.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        // The profiles member is destroyed before scope, so the application must let go of the
        // pointer first.
        scope.application.profileConfig = nullptr;
        // The friend action is static and outlives the fixture. Without the reset, a test that
        // ends on the remove action would pass it on to the next one.
        StateRaceLiveFriend::SetFriendAction(StateRaceLiveFriend::kActionSearch);
    }
    LiveMenu(const LiveMenu&) = delete;
    LiveMenu& operator=(const LiveMenu&) = delete;

    Profile* Player() { return profiles.GetActiveProfile(); }
    HeldStartMenu* Menu() { return mode.Menu(); }
    // Returns the first match among the open dialogs in their order, or null when no open dialog
    // has the id. Elements of a closed page are therefore not found, and an id used twice, such as
    // "cancel", depends on which box is open.
    GuiElement* Element(const char* id) const
    {
        StateRaceLiveStartMenu* menu = const_cast<LiveMenuMode&>(mode).Menu();
        for (GuiDialog* open : menu->GetOpenDialogs()) {
            if (GuiElement* element = open->FindElementById(id, false))
                return element;
        }
        return nullptr;
    }
    bool Click(const char* id)
    {
        GuiElement* element = Element(id);
        if (element == nullptr)
            return false;
        // The action goes straight to the menu without asking whether the element is disabled or
        // hidden. True means that the element was found, not that the click had an effect.
        Menu()->OnElementAction(element);
        return true;
    }
    // Gives "(none)" for an element that is missing or has no text, which keeps it apart from an
    // element whose text is empty.
    std::wstring Text(const char* id) const
    {
        auto* text = dynamic_cast<GuiText*>(Element(id));
        return text != nullptr ? text->GetText() : L"(none)";
    }
    // A missing element counts as disabled, so expecting false also proves that the button is
    // there.
    bool Disabled(const char* id) const
    {
        auto* button = dynamic_cast<GuiButton*>(Element(id));
        return button == nullptr || button->IsDisabled();
    }
    // A missing element counts as hidden, in line with Disabled().
    bool Hidden(const char* id) const
    {
        GuiElement* element = Element(id);
        return element == nullptr || !element->IsVisible();
    }
    bool Selected(const char* id) const
    {
        auto* button = dynamic_cast<GuiButton*>(Element(id));
        return button != nullptr && button->IsSelected();
    }
    // Reads the settings being edited and not the controls, in the order carve, grip, speed. What
    // the controls show is checked separately through Text().
    std::vector<int32_t> Values() const
    {
        SkiSettings* edited = const_cast<LiveMenuMode&>(mode).Menu()->GetEditedSettings();
        return {edited->GetCarve(), edited->GetGrip(), edited->GetSpeed()};
    }
    // Writes past the menu: nothing is balanced to 100 and no control is refreshed until the menu
    // handles its next action or shows the page again.
    void SetValues(int32_t carve, int32_t grip, int32_t speed)
    {
        SkiSettings* edited = Menu()->GetEditedSettings();
        edited->SetCarve(carve);
        edited->SetGrip(grip);
        edited->SetSpeed(speed);
    }
    void Type(const char* id, const wchar_t* text)
    {
        auto* input = dynamic_cast<GuiText*>(Element(id));
        // A failed assertion leaves only this helper, not the calling test. The same holds for
        // OpenFriends().
        ASSERT_NE(input, nullptr);
        input->SetText(text, false);
        Menu()->OnElementAction(input);
    }
    // Answers the last request of the menu with the text, or a session error or a batch status.
    void Answer(const std::string& text, int32_t sessionError = 0, int32_t status = -1)
    {
        // Needs at least one request in sent, as back() on an empty vector is undefined.
        CommandBatch* batch = Menu()->sent.back().get();
        batch->ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
        // Set after parsing so that it replaces the status the text led to. The default of -1
        // leaves the parsed status alone.
        if (status >= 0)
            batch->SetStatus(status);
        SessionEvent event(batch, &mode, Menu());
        if (sessionError != 0)
            event.SetError(sessionError, L"");
        // Goes through the mode rather than to the menu directly, the way a session event reaches
        // its state.
        mode.HandleEvent(&event);
    }
    // The id of the network box now open, or an empty string when there is none.
    std::string Box() const
    {
        GuiDialog* box = const_cast<LiveMenuMode&>(mode).Menu()->GetNetworkBox();
        return box != nullptr ? box->GetId().GetText() : "";
    }
    // The friends page with that many friends "f0" ... (time 60000 + i, rank i + 1).
    void OpenFriends(int32_t count)
    {
        ASSERT_TRUE(Click("friends"));
        std::string list;
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                list += ",";
            // Two friends give "((1,f0,60000,0,gold),(2,f1,60001,0,gold))" once Answer() below has
            // added the outer brackets.
            list += "(" + std::to_string(i + 1) + ",f" + std::to_string(i) + "," + std::to_string(60000 + i) +
                    ",0,gold)";
        }
        Answer("getfriends;0;x;(" + list + ")\n");
    }

    // Members are built in this order and destroyed in reverse. The scope reads the text of gui,
    // and profiles gets the address of host, so each must come after what it uses.
    std::string gui;
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    GameStore profiles;
    LiveMenuMode mode;
};

TEST(StateRaceLiveStartMenu, OpensOnTheSkiPageWithTheTrackSettings)
{
    LogCapture quiet;
    LiveMenu menu;
    EXPECT_EQ(menu.Menu()->GetOpenSubMenu(), StateRaceLiveStartMenu::kSkiPage);
    // 74 + 26 + 0 is exactly 100, which lets the race start, and it matches preset0, so that
    // button is selected from the beginning.
    EXPECT_EQ(menu.Values(), (std::vector<int32_t>{74, 26, 0}));
    EXPECT_EQ(menu.Text("carve_value"), L"74");
    EXPECT_EQ(menu.Text("sum"), L"100 %");
    EXPECT_TRUE(menu.Selected("preset0"));
    EXPECT_TRUE(menu.Selected("ski"));
    EXPECT_FALSE(menu.Disabled("race"));
    EXPECT_EQ(menu.Text("preset3"), L"Track");
}

TEST(StateRaceLiveStartMenu, EditedValuesAreInTheProfileAfterTheMenu)
{
    LogCapture quiet;
    LiveMenu menu;
    ASSERT_TRUE(menu.Click("preset1"));
    // Counted after the preset click, so the increase checked below can only come from closing the
    // mode.
    const int saves = menu.profiles.saves;
    menu.scope.application.CloseMode(&menu.mode);
    EXPECT_GT(menu.profiles.saves, saves);
    auto* player = dynamic_cast<GameProfile*>(menu.Player());
    ASSERT_NE(player, nullptr);
    // Looked up by the track name and weather id that LiveMenuMode returns. The expected 35/50/15
    // are the values of preset1.
    Ptr<SkiSettings> stored = player->GetAppearanceSettings()->GetSkiSettings("gro", 1);
    EXPECT_EQ(stored->GetCarve(), 35);
    EXPECT_EQ(stored->GetGrip(), 50);
    EXPECT_EQ(stored->GetSpeed(), 15);
}

TEST(StateRaceLiveStartMenu, PlusAndMinusKeepTheSumAtMostAHundred)
{
    LogCapture quiet;
    struct Case {
        std::vector<int32_t> start;
        const char* button;
        std::vector<int32_t> after;
    };
    // At a sum of 100 a plus takes its point from the others; a minus below 0 is clamped back.
    const std::vector<Case> cases = {{{50, 30, 20}, "carve_plus", {51, 29, 20}},
                                     {{100, 0, 0}, "speed_minus", {100, 0, 0}},
                                     {{40, 30, 20}, "grip_plus", {40, 31, 20}},
                                     {{40, 30, 20}, "grip_minus", {40, 29, 20}}};
    // Each case gets a fresh menu, so no values carry over. The last two start at a sum of 90: a
    // plus leads to 91 and has to take nothing from the other values.
    for (const Case& c : cases) {
        LiveMenu menu;
        menu.SetValues(c.start[0], c.start[1], c.start[2]);
        ASSERT_TRUE(menu.Click(c.button));
        EXPECT_EQ(menu.Values(), c.after) << c.button;
        const std::vector<int32_t> values = menu.Values();
        EXPECT_LE(values[0] + values[1] + values[2], 100) << c.button;
        // SetValues() left the controls untouched, so this shows that a click on any button
        // refreshes the carve input too. After "speed_minus" it reads 100 and no longer the 74 it
        // opened with.
        EXPECT_EQ(menu.Text("carve_value"), std::to_wstring(c.after[0])) << c.button;
    }
}

TEST(StateRaceLiveStartMenu, TypedValuesAreCappedAndBroughtBackToAHundred)
{
    LogCapture quiet;
    LiveMenu menu;
    // The menu opens at 74/26/0. The typed 250 is cut to 100, and carve and grip then have to give
    // up all their points to keep the sum at 100.
    menu.Type("speed_value", L"250");
    const std::vector<int32_t> values = menu.Values();
    EXPECT_EQ(values[2], 100);
    EXPECT_LE(values[0] + values[1] + values[2], 100);
    EXPECT_FALSE(menu.Disabled("race"));
    // The slider has to follow the typed number, and it shows the capped value, not the 250.
    auto* slider = dynamic_cast<GuiSlider*>(menu.Element("speed_slide"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetValue(), 100.0f);
}

TEST(StateRaceLiveStartMenu, APresetSetsTheValuesAndSelectsItsButton)
{
    LogCapture quiet;
    LiveMenu menu;
    ASSERT_TRUE(menu.Click("preset2"));
    EXPECT_EQ(menu.Values(), (std::vector<int32_t>{25, 15, 60}));
    EXPECT_TRUE(menu.Selected("preset2"));
    EXPECT_FALSE(menu.Selected("preset0"));
    // Carve goes from 25 to 24 and the freed point is given to no other value, hence the 99 %
    // below.
    ASSERT_TRUE(menu.Click("carve_minus"));
    // 24/15/60 is no preset: the group is deselected.
    EXPECT_FALSE(menu.Selected("preset2"));
    EXPECT_EQ(menu.Text("sum"), L"99 %");
}

TEST(StateRaceLiveStartMenu, LockedSettingsDisableTheControlsAndAreNeverSaved)
{
    LogCapture quiet;
    LiveMenu menu;
    menu.Menu()->GetEditedSettings()->SetLocked(true);
    // The lock was set behind the menu's back. Leaving the ski page and coming back makes it set
    // up its controls again, now for locked settings.
    ASSERT_TRUE(menu.Click("friends"));
    ASSERT_TRUE(menu.Click("ski"));
    for (const char* id : {"carve_slide", "grip_value", "speed_plus", "carve_minus", "preset0", "preset3"})
        EXPECT_TRUE(menu.Disabled(id)) << id;
    EXPECT_EQ(menu.Text("preset3"), L"Fixed");
    // Returns false because locked settings are not stored.
    EXPECT_FALSE(menu.Menu()->SaveAppearance());
    // Clicks on a locked page change nothing.
    ASSERT_TRUE(menu.Click("carve_plus"));
    EXPECT_EQ(menu.Values(), (std::vector<int32_t>{74, 26, 0}));
}

TEST(StateRaceLiveStartMenu, TheFriendsPageAsksOnceAndPagesSixRowsAtATime)
{
    LogCapture quiet;
    LiveMenu menu;
    // Thirteen friends fill two pages of six and leave a single row on the third.
    menu.OpenFriends(13);
    ASSERT_EQ(menu.Menu()->sent.size(), 1u);
    EXPECT_EQ(menu.Menu()->Request(0), "command=getfriends&track=3&weather=1");
    EXPECT_TRUE(menu.Menu()->AreFriendsLoaded());
    EXPECT_EQ(menu.Menu()->GetFriendCount(), 13);
    // The answer has closed the box that is shown while the request is under way.
    EXPECT_EQ(menu.Box(), "");
    EXPECT_EQ(menu.Text("name0"), L"f0");
    EXPECT_EQ(menu.Text("rank5"), L"6");
    EXPECT_EQ(menu.Text("time0"), RaceModeBase::FormatTime(60000, 3));
    EXPECT_TRUE(menu.Disabled("up"));
    EXPECT_FALSE(menu.Disabled("down"));
    ASSERT_TRUE(menu.Click("down"));
    EXPECT_EQ(menu.Menu()->GetFirstRow(), 6);
    EXPECT_EQ(menu.Text("name0"), L"f6");
    ASSERT_TRUE(menu.Click("down"));
    EXPECT_EQ(menu.Menu()->GetFirstRow(), 12);
    EXPECT_EQ(menu.Text("name0"), L"f12");
    // Only row 0 is in use on the last page. The unused rows hide their buttons and clear their
    // texts.
    for (const char* id : {"ghost1", "remove1", "ghost5", "remove5"})
        EXPECT_TRUE(menu.Hidden(id)) << id;
    EXPECT_EQ(menu.Text("name1"), L"");
    EXPECT_TRUE(menu.Disabled("down"));
    EXPECT_FALSE(menu.Disabled("up"));
    // Back to the ski page and again to the friends: the list is kept, no second request.
    ASSERT_TRUE(menu.Click("ski"));
    ASSERT_TRUE(menu.Click("friends"));
    EXPECT_EQ(menu.Menu()->sent.size(), 1u);
    // Opening the page again starts at the first friend, although it was left at row 12.
    EXPECT_EQ(menu.Text("name0"), L"f0");
}

TEST(StateRaceLiveStartMenu, ATournamentRaceAsksByTournamentAndRowsWithoutTimeShowDashes)
{
    LogCapture quiet;
    LiveMenu menu(3);
    // Race type 3 is asked for by tournament, with the 7 from GetRaceExtra() in place of track and
    // weather.
    ASSERT_TRUE(menu.Click("friends"));
    EXPECT_EQ(menu.Menu()->Request(0), "command=getfriends&tournamentid=7");
    EXPECT_EQ(menu.Box(), "networkbox");
    // A rank and a time of 0 mean that this friend has no run yet, so there is no ghost to choose
    // either.
    menu.Answer("getfriends;0;;((0,nobody,0,0,gold))\n");
    EXPECT_EQ(menu.Text("rank0"), L"-");
    EXPECT_EQ(menu.Text("time0"), L"-:--.---");
    EXPECT_TRUE(menu.Disabled("ghost0"));
}

TEST(StateRaceLiveStartMenu, FailedAnswersShowTheNetworkBoxesAndRetryAsksAgain)
{
    LogCapture quiet;
    struct Case {
        int32_t status;
        std::string box;
    };
    // A batch that gave up can be repeated and gets the box with the "retry" button. A malformed
    // answer gets the plain box.
    const std::vector<Case> cases = {{CommandBatch::GaveUp, "networkbox_retry"},
                                     {CommandBatch::Malformed, "networkbox"}};
    for (const Case& c : cases) {
        LiveMenu menu;
        ASSERT_TRUE(menu.Click("friends"));
        menu.Answer("", 0, c.status);
        EXPECT_EQ(menu.Box(), c.box) << c.status;
        EXPECT_FALSE(menu.Menu()->AreFriendsLoaded());
    }
    LiveMenu menu;
    ASSERT_TRUE(menu.Click("friends"));
    menu.Answer("", 0, CommandBatch::GaveUp);
    ASSERT_TRUE(menu.Click("retry"));
    EXPECT_EQ(menu.Menu()->sent.size(), 2u);
    // The box with "retry" has given way to the one shown while waiting, and the friends page
    // stays open beneath it.
    EXPECT_EQ(menu.Box(), "networkbox");
    EXPECT_EQ(menu.Menu()->GetOpenSubMenu(), StateRaceLiveStartMenu::kFriendsPage);
    menu.Answer("getfriends;0;;((1,one,61000,0,gold))\n");
    EXPECT_EQ(menu.Text("name0"), L"one");
}

TEST(StateRaceLiveStartMenu, AddingAndRemovingGoThroughTheFriendSearch)
{
    LogCapture quiet;
    LiveMenu menu;
    // Six friends fill the first page exactly, so the next one added has to open a second page.
    menu.OpenFriends(6);
    // An empty nick starts nothing.
    ASSERT_TRUE(menu.Click("add"));
    EXPECT_EQ(menu.mode.search->pushes, 0);
    menu.Type("name", L"rival");
    ASSERT_TRUE(menu.Click("add"));
    ASSERT_EQ(menu.mode.search->pushes, 1);
    EXPECT_EQ(menu.mode.search->GetFriend()->GetPlayerName(), L"rival");
    EXPECT_EQ(StateRaceLiveFriend::GetFriendAction(), StateRaceLiveFriend::kActionSearch);
    // The search found and added the player: the menu shows the last page.
    StateRaceLiveFriend::SetFriendAction(StateRaceLiveFriend::kActionAdding);
    GhostRankInfo found(0, L"rival", 62000);
    // The same player is added twice on purpose: the count below is 7 and not 8, so a nick already
    // listed is not added again.
    menu.mode.AddStartMenuFriend(&found);
    menu.mode.AddStartMenuFriend(&found);
    // Popping the search brings the menu back to the top, and there it moves to the page of the
    // new friend, first row 6.
    menu.mode.PopState();
    EXPECT_EQ(menu.Menu()->GetFriendCount(), 7);
    EXPECT_EQ(menu.Menu()->GetFirstRow(), 6);
    EXPECT_EQ(menu.Text("name0"), L"rival");
    // Removing the only friend of the last page focuses the last "remove" left.
    ASSERT_TRUE(menu.Click("remove0"));
    EXPECT_EQ(StateRaceLiveFriend::GetFriendAction(), StateRaceLiveFriend::kActionRemove);
    EXPECT_EQ(menu.mode.search->GetFriend()->GetPlayerName(), L"rival");
    // The click has only started the removal. The row goes when the search state reports back,
    // which the test does here in its place.
    menu.mode.RemoveStartMenuFriend(L"rival");
    menu.mode.PopState();
    EXPECT_EQ(menu.Menu()->GetFriendCount(), 6);
    auto* remove = dynamic_cast<GuiButton*>(menu.Element("remove5"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->HasFocus());
}

TEST(StateRaceLiveStartMenu, AFriendTakenAsGhostOpensTheGhostMenu)
{
    LogCapture quiet;
    LiveMenu menu;
    menu.OpenFriends(3);
    ASSERT_TRUE(menu.Click("ghost1"));
    // Mode 4 takes the ghost by nick, with the nick as its parameter. Sub menu 1 is the ghost
    // menu.
    EXPECT_EQ(menu.Player()->GetGhostMode(), 4);
    EXPECT_EQ(menu.Player()->GetGhostParameter(), L"f1");
    EXPECT_EQ(menu.Menu()->GetOpenSubMenu(), 1);
}

TEST(StateRaceLiveStartMenu, TrainingAndPrivateTournamentRacesHaveNoFriendsPage)
{
    LogCapture quiet;
    for (int32_t raceType : {0, 8}) {
        LiveMenu menu(raceType);
        EXPECT_TRUE(menu.Disabled("friends")) << raceType;
    }
    // The check against the other side: with race type 2 the same gui has the button enabled, so
    // the results above come from the race type and not from a missing element.
    LiveMenu qualifying(2);
    EXPECT_FALSE(qualifying.Disabled("friends"));
}

TEST(StateRaceLiveStartMenu, ASumAboveAHundredRefusesTheStart)
{
    LogCapture quiet;
    LiveMenu menu;
    // 60 + 30 + 20 is 110. Only a direct write gets there, since the plus buttons and typed values
    // are balanced back to 100.
    menu.SetValues(60, 30, 20);
    // Changing pages makes the ski page read the values again. Without it, the controls would
    // still show the state from opening.
    ASSERT_TRUE(menu.Click("ski"));
    ASSERT_TRUE(menu.Click("friends"));
    ASSERT_TRUE(menu.Click("ski"));
    EXPECT_TRUE(menu.Disabled("race"));
    EXPECT_EQ(menu.Text("sum"), L"110 %");
    // 50 + 30 + 20 is 100 again, so no other value has to change and the race may start.
    menu.Type("carve_value", L"50");
    EXPECT_FALSE(menu.Disabled("race"));
    EXPECT_EQ(menu.Text("sum"), L"100 %");
}

// A broadcast client's menu asks for the broadcasts it can follow while it is
// shown and hands the new ones to the mode; in TV mode it then watches them.
TEST(StateRaceLiveStartMenu, ABroadcastClientFollowsTheListedBroadcastsAndTheTvEditorWatchesThem)
{
    LogCapture quiet;
    {
        // Without the broadcast client option nothing is asked.
        LiveMenu plain;
        const size_t before = plain.Menu()->sent.size();
        plain.Menu()->Update(5.0);
        EXPECT_EQ(plain.Menu()->sent.size(), before);
    }
    LiveMenu live;
    CommandLineOptions options("game.exe -broadcastclient 1");
    live.scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
    ASSERT_TRUE(live.scope.application.IsBroadcastClient());
    HeldStartMenu* menu = live.Menu();
    // No time has passed, yet the first listing goes out at once. The wait applies only to later
    // ones.
    menu->Update(0.0);
    ASSERT_EQ(menu->sent.size(), 1u);
    EXPECT_EQ(menu->Request(0), "command=tvgetbroadcasts&editornick=&trackid=3&weatherid=1");
    menu->Update(5.0);
    EXPECT_EQ(menu->sent.size(), 1u) << "one listing at a time";
    // A listing that failed shows no box and is asked again later.
    live.Answer("", 5);
    EXPECT_EQ(live.Box(), "");
    EXPECT_TRUE(live.mode.followed.empty());
    menu->Update(2.0);
    ASSERT_EQ(menu->sent.size(), 2u);
    // Only ann is followed: her entry has track 3 and weather 1 like this race, while bob's has
    // track 4.
    live.Answer("tvgetbroadcasts;0;(7,1268654400000,ann,3,1,55,QUJD);(8,5,bob,4,1,6,x)\n");
    ASSERT_EQ(live.mode.followed.size(), 1u);
    EXPECT_EQ(live.mode.followed[0].nick, L"ann");
    EXPECT_EQ(live.mode.replays, 0) << "a player is not taken away from the menu";
    // The next listing hands on only what is new; the TV editor then watches.
    menu->unattended = true;
    menu->Update(2.0);
    ASSERT_EQ(menu->sent.size(), 3u);
    // Ann is in the list already, so only cleo is handed on, and the one new broadcast leads to
    // one replay.
    live.Answer("tvgetbroadcasts;0;(7,1268654400000,ann,3,1,55,QUJD);(9,6,cleo,3,1,7,x)\n");
    ASSERT_EQ(live.mode.followed.size(), 2u);
    EXPECT_EQ(live.mode.followed[1].nick, L"cleo");
    EXPECT_EQ(live.mode.replays, 1);
    // A listing that cannot go out is tried again 2 s later.
    menu->sendWorks = false;
    // The refused batch still lands in sent, so the fourth entry is the failed attempt.
    menu->Update(2.0);
    EXPECT_EQ(menu->sent.size(), 4u);
    menu->Update(1.0);
    EXPECT_EQ(menu->sent.size(), 4u);
    // With the second before it this makes 2 s since the failed attempt, and the fifth attempt
    // follows.
    menu->Update(1.0);
    EXPECT_EQ(menu->sent.size(), 5u);
}

// While a state lies over the menu (the look sent before the race starts, the
// friend search) no listing goes out: on the one session it would cancel that
// state's request, and the race never started.
TEST(StateRaceLiveStartMenu, NoListingGoesOutWhileAStateLiesOverTheMenu)
{
    LogCapture quiet;
    LiveMenu live;
    CommandLineOptions options("game.exe -broadcastclient 1");
    live.scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
    HeldStartMenu* menu = live.Menu();
    menu->Update(0.0);
    ASSERT_EQ(menu->sent.size(), 1u);
    // An empty listing settles the first request. Otherwise the silence below could be due to a
    // request still waiting for its answer.
    live.Answer("tvgetbroadcasts;0;\n");
    live.mode.PushState(live.mode.search);
    // Five seconds are well beyond the 2 s between listings, so only the state on top can be
    // holding the next one back.
    menu->Update(5.0);
    EXPECT_EQ(menu->sent.size(), 1u);
    live.mode.PopState();
    menu->Update(2.0);
    EXPECT_EQ(menu->sent.size(), 2u);
    EXPECT_EQ(menu->Request(1), "command=tvgetbroadcasts&editornick=&trackid=3&weatherid=1");
}

} // namespace StateRaceLiveStartMenuTestLocal
