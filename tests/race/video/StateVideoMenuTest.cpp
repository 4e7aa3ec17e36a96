/*
 * Drives the video menu of a race through fake hosts and checks what it shows, stores and sends.
 * VideoMenu sets up a whole application with one VideoRaceMode, and its helpers find dialog
 * elements by id and hand actions straight to the state that owns them. VideoRaceMode stands in
 * for the race: it parses runs from short texts and notes replay, camera and avatar calls for the
 * tests to read. A test first fills the profile and the login state, then calls Open, because the
 * menu looks at the stored ghosts and the connection as it opens. Stored runs then come from local
 * profiles or from a faked server answer, and the later tests cover the return from a replay and
 * the options page.
 */
#include "race/video/StateVideoMenu.h"

#include "core/text/TextConversion.h"
#include "net/records/PlayerInfo.h"
#include "race/capture/Capture.h"
#include "race/menus/RaceMenusTestSupport.h"
#include "race/records/RaceData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace StateVideoMenuTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

// A run of the test: "nick.type.time".
Ptr<RaceDataBase> MakeRun(const std::wstring& nick, int32_t type, int32_t time)
{
    Ptr<RaceDataBase> record(new RaceData());
    auto* player = new PlayerInfo();
    player->SetNick(nick);
    record->SetPlayerInfo(player);
    record->SetDataType(type);
    record->SetFinalTime(time);
    return record;
}

// A video race: runs are read from the test's short text, every run suits it,
// and the replay, cameras and avatars are counted instead of run.
class VideoRaceMode : public MenuRaceMode {
public:
    VideoRaceMode() { raceType = 5; }
    bool IsRaceDataValid(Ptr<RaceDataBase>) override { return true; }
    Ptr<RaceDataBase> DeserializeRaceData(const String& text) override
    {
        const std::string line = text.GetText();
        // "ann.1.61000" gives first = 3 and second = 5, so the nick is "ann", the type 1 and the
        // time 61000. A nick in these texts therefore cannot hold a dot itself.
        const size_t first = line.find('.');
        const size_t second = first == std::string::npos ? first : line.find('.', first + 1);
        // Fewer than two dots give a null run. The tests use this to play a server answer that
        // holds no usable run, as with the text "x".
        if (second == std::string::npos)
            return Ptr<RaceDataBase>();
        // The first atoi stops at the second dot, so the type needs no substring of its own.
        return MakeRun(WideFromUtf8(line.substr(0, first).c_str()), std::atoi(line.c_str() + first + 1),
                       std::atoi(line.c_str() + second + 1));
    }
    void ChangeToReplay(int32_t index) override
    {
        replays.push_back(index);
        // Read at the moment of the call and before any real switch, so the test sees the choice
        // the menu made for this replay and not a later state.
        recordingAtReplay = IsRecordingAllowed();
        // Off by default: the call is noted and the mode stays in the video menu. Tests that need
        // StateReplay on top must set realReplay before the click.
        if (realReplay)
            MenuRaceMode::ChangeToReplay(index);
    }
    void FillRaceDataFromAvatars(bool skipCameraAvatar) override
    {
        fills.push_back(skipCameraAvatar);
        // Plays the avatars of a finished replay: the runs a test left in avatarRuns join the race
        // data in their order.
        for (const Ptr<RaceDataBase>& run : avatarRuns)
            AddRaceData(run.Get());
        // Emptied after use, so a second fill adds nothing twice.
        avatarRuns.clear();
    }
    void RemoveAvatars() override { avatars = 0; }
    void NextCamera() override { ++camera; }
    void PreviousCamera() override { --camera; }
    std::wstring GetCameraDialogText() override { return L"camera " + std::to_wstring(camera); }

    // The index of each ChangeToReplay call in call order; empty means that no replay was asked
    // for.
    std::vector<int32_t> replays;
    bool recordingAtReplay = false;
    bool realReplay = false;
    std::vector<bool> fills;
    std::vector<Ptr<RaceDataBase>> avatarRuns;
    int32_t camera = 0;
};

// The menu race with a video race mode on a 1280 x 1024 display.
struct VideoMenu {
    // By default one active profile "p" without stored ghosts or video settings. Tests that need a
    // second profile pass their own XML.
    explicit VideoMenu(const char* profilesXml = "<profiles active='p'><profile id='p'/></profiles>")
        : scope(kMenuGui, kMenuStrings), profiles(&host)
    {
        profiles.Load(ProfileTest::ParseDocument(profilesXml));
        scope.application.profileConfig = &profiles;
        // The default display. A test may still change it between construction and Open, as the
        // page tests with other screens do.
        scope.system.width = 1280;
        scope.system.height = 1024;
        mode.Initialize();
    }
    ~VideoMenu()
    {
        // The application lives in scope and outlasts the mode, which is destroyed first, so an
        // open mode has to be closed here while it still exists.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        // profiles is destroyed before scope, so the application must not keep its address.
        scope.application.profileConfig = nullptr;
    }
    // The application holds the addresses of this object's profiles and mode, which a copy would
    // share without owning.
    VideoMenu(const VideoMenu&) = delete;
    VideoMenu& operator=(const VideoMenu&) = delete;

    void Open() { scope.application.OpenMode(&mode, mode.GetStateVideoMenu()); }
    StateVideoMenu* Menu() { return static_cast<StateVideoMenu*>(mode.GetStateVideoMenu()); }
    Profile* Player() { return profiles.GetActiveProfile(); }
    std::string Top() const
    {
        // An empty name stands for no state at all, so a failed comparison prints a readable value
        // instead of following a null pointer.
        StateMachineState* top = mode.GetTopState();
        return top != nullptr ? top->GetType().GetName() : "";
    }
    GuiElement* Element(const char* id, const char* dialog)
    {
        GuiDialog* found = nullptr;
        // Looks through the video menu's dialogs and those of the state on top, since the ghost
        // menu is a state of its own. With the video menu on top the same dialogs are searched
        // twice, which changes nothing.
        for (ModeStateBase* state : {static_cast<ModeStateBase*>(Menu()), dynamic_cast<ModeStateBase*>(mode.GetTopState())}) {
            if (state == nullptr)
                continue;
            for (GuiDialog* open : state->GetOpenDialogs()) {
                if (open->GetId() == dialog)
                    found = open;
            }
        }
        // Null for a dialog that is not open as well as for an unknown id, so tests can use it to
        // check that a dialog has gone.
        return found != nullptr ? found->FindElementById(id, false) : nullptr;
    }
    // A click in the video menu's own dialogs goes to the video menu, one in
    // the ghost menu to the state on top.
    bool Click(const char* id, const char* dialog = "race_videomenu")
    {
        // False means that the element was not found, not that the menu ignored the click. Whether
        // the button is disabled or hidden is not looked at, so a test can also send a click to a
        // disabled button.
        GuiElement* element = Element(id, dialog);
        if (element == nullptr)
            return false;
        const bool ghosts = std::string(dialog) == "race_videomenu_ghosts";
        auto* target = ghosts ? dynamic_cast<ModeStateBase*>(mode.GetTopState()) : Menu();
        target->OnElementAction(element);
        return true;
    }
    std::wstring Text(const char* id, const char* dialog = "race_videomenu_options")
    {
        // The bit rate input is read this way too, as an input is also a GuiText. "(none)" keeps a
        // missing element apart from one with an empty text.
        auto* text = dynamic_cast<GuiText*>(Element(id, dialog));
        return text != nullptr ? text->GetText() : L"(none)";
    }
    bool Disabled(const char* id)
    {
        // A button that is not found counts as disabled, so a false result also proves that the
        // button is there, while a true one does not.
        auto* button = dynamic_cast<GuiButton*>(Element(id, "race_videomenu"));
        return button == nullptr || button->IsDisabled();
    }
    // Types the text into the options' bit rate input, as the player's keys do.
    void TypeBitrate(const std::wstring& text)
    {
        auto* input = dynamic_cast<GuiInput*>(Element("bitrate", "race_videomenu_options"));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(input, nullptr);
        input->SetText(text, false);
        // The action is sent by hand after the text is set; the menu reads the new value when it
        // handles it.
        Menu()->OnElementAction(input);
    }
    std::vector<std::pair<int32_t, std::wstring>> StoredGhosts()
    {
        std::vector<VideoGhostEntry> ghosts;
        Player()->GetVideoGhosts(ghosts, 10);
        // Turned into pairs because these compare and print in one EXPECT_EQ, with the stored
        // order kept.
        std::vector<std::pair<int32_t, std::wstring>> out;
        for (const VideoGhostEntry& ghost : ghosts)
            out.emplace_back(ghost.type, ghost.name);
        return out;
    }
    std::vector<std::wstring> RunNames() const
    {
        std::vector<std::wstring> names;
        for (int32_t i = 0; i < mode.GetRaceDataCount(); ++i)
            names.push_back(StateVideoMenu::GetRecordPlayerName(mode.GetRaceData(i)));
        return names;
    }
    // The value of the key in the request of the last batch's command.
    std::string SentValue(int32_t index, const char* key)
    {
        std::vector<uint8_t> bytes;
        scope.protocol->sent.back()->GetCommand(index)->GetRequestData(bytes);
        // The leading "&" lets the first key match like the others and stops a key from matching
        // the end of a longer one: "id" does not match "trackid=3".
        const std::string line = "&" + std::string(bytes.begin(), bytes.end());
        const std::string wanted = std::string("&") + key + "=";
        const size_t at = line.find(wanted);
        if (at == std::string::npos)
            return "(none)";
        const size_t start = at + wanted.size();
        // For "&mode=4&parameter=ann" and "mode", start is 6 and the next "&" is at 7, which
        // leaves "4". For the last key find gives npos, and substr cuts the huge length at the end
        // of the line.
        return line.substr(start, line.find('&', start) - start);
    }

    // The order of these members matters: profiles takes the address of host, and mode has to go
    // before the application in scope that runs it.
    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    SavingProfileConfig profiles;
    VideoRaceMode mode;
};

TEST(StateVideoMenu, WithoutRunsWatchAndRecordStayOffAndTheGhostMenuOpens)
{
    LogCapture quiet;
    VideoMenu video;
    video.Open();
    // With no run to watch, the menu opens the ghost menu by itself.
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    EXPECT_EQ(video.Menu()->GetOpenSubMenu(), StateVideoMenu::SUB_GHOSTS);
    EXPECT_TRUE(video.Disabled("watch"));
    EXPECT_TRUE(video.Disabled("record"));
    auto* ghosts = dynamic_cast<GuiButton*>(video.Element("ghosts", "race_videomenu"));
    ASSERT_NE(ghosts, nullptr);
    EXPECT_TRUE(ghosts->IsSelected());
    // Neither button does anything without a run.
    ASSERT_TRUE(video.Click("watch"));
    ASSERT_TRUE(video.Click("record"));
    EXPECT_TRUE(video.mode.replays.empty());

    // A run added in the ghost menu lets the video be watched.
    ASSERT_TRUE(video.mode.AddRaceData(MakeRun(L"ann", 1, 61000).Get()));
    // The run was added behind the menus' backs; refreshing the ghost menu also brings the video
    // menu's buttons up to date.
    static_cast<StateGhostVideoMenu*>(video.mode.GetStateGhostVideoMenu())->Refresh();
    EXPECT_FALSE(video.Disabled("watch"));
    EXPECT_FALSE(video.Disabled("record"));
}

TEST(StateVideoMenu, RecordAndWatchLeaveForTheReplayWithTheirRecordingChoice)
{
    LogCapture quiet;
    for (const char* button : {"record", "watch"}) {
        // A new menu for each button, so replays starts empty and holds the one call of this pass.
        VideoMenu video;
        video.Open();
        ASSERT_TRUE(video.mode.AddRaceData(MakeRun(L"ann", 1, 61000).Get()));
        ASSERT_TRUE(video.Click(button));
        EXPECT_EQ(video.mode.replays, std::vector<int32_t>{1}) << button;
        EXPECT_EQ(video.mode.recordingAtReplay, std::string(button) == "record") << button;
        // The sub-menu went with the choice.
        EXPECT_EQ(video.Menu()->GetOpenSubMenu(), StateVideoMenu::SUB_NONE) << button;
        // realReplay is off, so the video menu is still on top and its state after the choice can
        // be checked.
        EXPECT_EQ(video.Top(), "Ro3::Race.StateVideoMenu") << button;
    }
}

TEST(StateVideoMenu, TheStoredRunsAreFetchedAgainByPlayerName)
{
    LogCapture quiet;
    VideoMenu video("<profiles active='p'><profile id='p'/><profile id='q'/></profiles>");
    video.scope.protocol->SetLoggedIn(true);
    // This value comes back below as the "tournamentid" of the request for the type 2 run.
    video.mode.extra = 7;
    Profile* other = video.profiles.GetProfile(1);
    ASSERT_NE(other, nullptr);
    // The run belongs to "q", which is not the active profile, so the training run has to be found
    // by player name across the profiles.
    ASSERT_TRUE(other->SetTrainingRace("gro", 1, "q.0.70000"));
    // One entry for each way a run can go: type 0 comes from a local profile, types 1 and 2 are
    // asked of the server, and type 3 is not asked for and counts as missing.
    ASSERT_TRUE(video.Player()->SetVideoGhosts({{1, L"ann"}, {0, L"q"}, {2, L"bob"}, {3, L"zed"}, {1, L"cid"}}));
    video.Open();

    // The training run comes from the local profile at once; the server's runs are asked for by name.
    EXPECT_EQ(video.RunNames(), std::vector<std::wstring>{L"q"});
    ASSERT_EQ(video.Top(), "StateGetGhost");
    EXPECT_TRUE(video.Menu()->IsFetching());
    CommandBatch* batch = video.scope.protocol->sent.back().get();
    // Five entries are stored but three commands go out, in stored order: "q" is already loaded
    // and "zed" is not asked for.
    ASSERT_EQ(batch->GetCount(), 3);
    EXPECT_EQ(video.SentValue(0, "mode"), "4");
    EXPECT_EQ(video.SentValue(0, "parameter"), "ann");
    EXPECT_EQ(video.SentValue(0, "trackid"), "3");
    EXPECT_EQ(video.SentValue(1, "parameter"), "bob");
    EXPECT_EQ(video.SentValue(1, "tournamentid"), "7");
    EXPECT_EQ(video.SentValue(2, "parameter"), "cid");

    // "cid" has no run any more: the others join, the ghost menu opens.
    video.scope.Answer(video.mode, video.mode.GetTopState(),
                       "getghost;0;ok;ann.1.61000;()\ngetghost;0;ok;bob.2.62000;()\ngetghost;0;ok;x;()\n");
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    // The parentheses are needed: the preprocessor would otherwise split the macro's arguments at
    // the commas inside the braces.
    EXPECT_EQ(video.RunNames(), (std::vector<std::wstring>{L"q", L"ann", L"bob"}));
    EXPECT_FALSE(video.Disabled("watch"));
    ASSERT_EQ(video.Menu()->GetMissingGhosts().size(), 2u);
    // "zed" comes before "cid" although both end up missing, the same order as in the stored list.
    EXPECT_EQ(video.Menu()->GetMissingGhosts()[0].name, L"zed");
    EXPECT_EQ(video.Menu()->GetMissingGhosts()[1].name, L"cid");

    // Leaving keeps the runs shown, then the ones the server did not give back.
    video.mode.realReplay = true;
    // realReplay is on by now, so this click really leaves the video menu, and leaving is what
    // writes the ghost list.
    ASSERT_TRUE(video.Click("watch"));
    ASSERT_EQ(video.Top(), "Ro3::Race.StateReplay");
    // The list was stored as ann, q, bob, zed, cid. It is now in the order of the runs shown, with
    // the two missing ones behind them, so a failed fetch does not drop a ghost from the profile.
    EXPECT_EQ(video.StoredGhosts(), (std::vector<std::pair<int32_t, std::wstring>>{
                                        {0, L"q"}, {1, L"ann"}, {2, L"bob"}, {3, L"zed"}, {1, L"cid"}}));
    EXPECT_GT(video.profiles.saves, 0);
}

TEST(StateVideoMenu, OfflineOnlyTrainingRunsComeBackAndNothingIsSent)
{
    LogCapture quiet;
    VideoMenu video;
    video.scope.protocol->SetLoggedIn(false);
    ASSERT_TRUE(video.Player()->SetTrainingRace("gro", 1, "p.0.65000"));
    ASSERT_TRUE(video.Player()->SetVideoGhosts({{1, L"ann"}, {0, L"p"}}));
    // Taken after the setup, so the comparison covers just what opening the menu sends.
    const int flushes = video.scope.protocol->flushes;
    video.Open();
    EXPECT_EQ(video.scope.protocol->flushes, flushes);
    EXPECT_FALSE(video.Menu()->IsFetching());
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    EXPECT_EQ(video.RunNames(), std::vector<std::wstring>{L"p"});
    ASSERT_EQ(video.Menu()->GetMissingGhosts().size(), 1u);
    // A type 1 run needs the server. Offline it is kept as missing instead of being forgotten.
    EXPECT_EQ(video.Menu()->GetMissingGhosts()[0].name, L"ann");
}

TEST(StateVideoMenu, TheGhostListShowsEachRunOfTheVideoAndRemovesOne)
{
    LogCapture quiet;
    VideoMenu video;
    video.scope.protocol->SetLoggedIn(false);
    ASSERT_TRUE(video.Player()->SetTrainingRace("gro", 1, "p.0.65000"));
    ASSERT_TRUE(video.Player()->SetVideoGhosts({{0, L"p"}}));
    video.Open();
    ASSERT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    const std::wstring row = video.Text("run0", "race_videomenu_ghosts");
    // rfind with position 0 looks at the start of the text alone, so this tests that the row
    // begins with the player's name.
    EXPECT_EQ(row.rfind(L"p ", 0), 0u) << Utf8FromWide(row);
    // The time is in milliseconds: 65000 is 65 seconds, shown as 1:05.
    EXPECT_NE(row.find(L"1:05"), std::wstring::npos) << Utf8FromWide(row);
    // Looks the element up anew on each call, so it stays valid if the list is rebuilt. A missing
    // element counts as not visible.
    auto visible = [&video](const char* id) {
        GuiElement* element = video.Element(id, "race_videomenu_ghosts");
        return element != nullptr && element->IsVisible();
    };
    for (const char* id : {"focus0", "run0", "remove0"})
        EXPECT_TRUE(visible(id)) << id;
    for (const char* id : {"focus1", "run1", "remove1"})
        EXPECT_FALSE(visible(id)) << id;

    ASSERT_TRUE(video.Click("remove0", "race_videomenu_ghosts"));
    // The button takes the run out of the race data itself, not just out of the list; with the
    // last run gone, watching is off again without a Refresh from the test.
    EXPECT_TRUE(video.RunNames().empty());
    for (const char* id : {"focus0", "run0", "remove0"})
        EXPECT_FALSE(visible(id)) << id;
    EXPECT_TRUE(video.Disabled("watch"));
}

// Watches the video's one run and stops at the replay.
void WatchOneRun(VideoMenu& video)
{
    video.Open();
    ASSERT_TRUE(video.mode.AddRaceData(MakeRun(L"ann", 1, 61000).Get()));
    // Must be set before the click, because ChangeToReplay reads it during that call.
    video.mode.realReplay = true;
    ASSERT_TRUE(video.Click("watch"));
    ASSERT_EQ(video.Top(), "Ro3::Race.StateReplay");
}

TEST(StateVideoMenu, BackFromAReplayWithoutRunsNothingIsFetched)
{
    LogCapture quiet;
    VideoMenu video;
    WatchOneRun(video);
    video.scope.protocol->SetLoggedIn(true);
    // Set after the replay has started, because leaving the menu writes the list itself. With a
    // login and a stored ghost, a fetch would now be possible, so its absence means something.
    ASSERT_TRUE(video.Player()->SetVideoGhosts({{1, L"ann"}}));
    // avatarRuns is empty as well, so nothing can refill the race data on the way back.
    video.mode.ClearRaceData();
    const int flushes = video.scope.protocol->flushes;
    video.mode.ChangeToVideoMenu();
    EXPECT_EQ(video.scope.protocol->flushes, flushes);
    EXPECT_FALSE(video.Menu()->IsFetching());
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    EXPECT_TRUE(video.Disabled("watch"));
}

TEST(StateVideoMenu, BackFromAReplayTheRunsShownBecomeTheVideosRuns)
{
    LogCapture quiet;
    VideoMenu video;
    WatchOneRun(video);
    video.scope.protocol->SetLoggedIn(true);
    video.mode.ClearRaceData();
    video.mode.avatars = 2;
    // The runs the replay's avatars will hand over; the menu must take these instead of fetching
    // the stored list again.
    video.mode.avatarRuns = {MakeRun(L"eve", 1, 60000), MakeRun(L"fay", 2, 60500)};
    const int flushes = video.scope.protocol->flushes;
    video.mode.ChangeToVideoMenu();
    EXPECT_EQ(video.scope.protocol->flushes, flushes);
    EXPECT_EQ(video.RunNames(), (std::vector<std::wstring>{L"eve", L"fay"}));
    // The avatars of the replay are removed on the way back to the menu.
    EXPECT_EQ(video.mode.avatars, 0);
    EXPECT_FALSE(video.Disabled("watch"));
    // HasGhost compares name, type and exact time, so one millisecond more is another run.
    // HasGhostByNameAndType leaves the time out.
    EXPECT_TRUE(video.Menu()->HasGhost(L"fay", 2, 60500));
    EXPECT_FALSE(video.Menu()->HasGhost(L"fay", 2, 60501));
    EXPECT_FALSE(video.Menu()->HasGhost(L"fay", 1, 60500));
    EXPECT_TRUE(video.Menu()->HasGhostByNameAndType(L"eve", 1));
    EXPECT_FALSE(video.Menu()->HasGhostByNameAndType(L"eve", 2));
}

TEST(StateVideoMenu, AClosedGhostMenuOpensAgainFromItsButton)
{
    LogCapture quiet;
    VideoMenu video;
    video.Open();
    ASSERT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    ASSERT_TRUE(video.Click("close", "race_videomenu_ghosts"));
    // The ghost menu is a state above the video menu, so closing it brings the video menu back on
    // top. The options are a dialog of the video menu itself and leave the top state as it is.
    EXPECT_EQ(video.Top(), "Ro3::Race.StateVideoMenu");
    EXPECT_EQ(video.Menu()->GetOpenSubMenu(), StateVideoMenu::SUB_NONE);
    ASSERT_TRUE(video.Click("ghosts"));
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
    // The options take the ghost menu's place and give it back.
    ASSERT_TRUE(video.Click("options"));
    EXPECT_EQ(video.Top(), "Ro3::Race.StateVideoMenu");
    EXPECT_NE(video.Menu()->GetOptionsDialog(), nullptr);
    ASSERT_TRUE(video.Click("ghosts"));
    EXPECT_EQ(video.Menu()->GetOptionsDialog(), nullptr);
    EXPECT_EQ(video.Top(), "Ro3::Race.StateGhostVideoMenu");
}

// The options box closes by its own button (as by Escape) and opens again
// from the menu's.
TEST(StateVideoMenu, TheOptionsBoxClosesByItsOwnButton)
{
    LogCapture quiet;
    VideoMenu video;
    video.Open();
    ASSERT_TRUE(video.Click("options"));
    ASSERT_NE(video.Menu()->GetOptionsDialog(), nullptr);
    ASSERT_TRUE(video.Click("close", "race_videomenu_options"));
    EXPECT_EQ(video.Menu()->GetOptionsDialog(), nullptr);
    // The dialog is gone from the open dialogs, not merely forgotten by the menu's own pointer.
    EXPECT_EQ(video.Element("cameralist", "race_videomenu_options"), nullptr);
    EXPECT_EQ(video.Menu()->GetOpenSubMenu(), StateVideoMenu::SUB_NONE);
    EXPECT_EQ(video.Top(), "Ro3::Race.StateVideoMenu");
    ASSERT_TRUE(video.Click("options"));
    EXPECT_NE(video.Menu()->GetOptionsDialog(), nullptr);
}

TEST(StateVideoMenu, TheOptionsStepThroughThePresetsAndStoreEachOne)
{
    LogCapture quiet;
    VideoMenu video;
    ASSERT_TRUE(video.Player()->SetVideoResolution(720, 576));
    ASSERT_TRUE(video.Player()->SetVideoBitrate(6000));
    video.Open();
    ASSERT_TRUE(video.Click("options"));
    // 720x576 at 6000 matches "DVD" in width, height and bit rate, so the page opens on that
    // preset and not on "Custom".
    EXPECT_EQ(video.Text("preset"), L"DVD");
    EXPECT_EQ(video.Text("resolution"), L"720x576");
    EXPECT_EQ(video.Text("bitrate"), L"6000");
    EXPECT_EQ(video.Text("cameralist"), L"camera 0");

    struct Step {
        const char* button;
        const wchar_t* preset;
        int32_t width, height, bitrate;
    };
    // On 1280 x 1024 there is no "HD 1080p"; "Custom" is what the profile held.
    const std::vector<Step> steps = {{"preset_more", L"HD 720p", 1280, 1024, 6000},
                                     {"preset_more", L"Custom", 720, 576, 6000},
                                     {"preset_more", L"Low", 320, 256, 1000},
                                     {"preset_less", L"Custom", 720, 576, 6000},
                                     {"preset_less", L"HD 720p", 1280, 1024, 6000}};
    // Each step is stored at once, yet "Custom" still gives 720x576 after "HD 720p" was stored: it
    // keeps what the profile held when the page opened. The list goes round at both ends, from
    // "Custom" on to "Low" and back.
    for (const Step& step : steps) {
        ASSERT_TRUE(video.Click(step.button, "race_videomenu_options"));
        EXPECT_EQ(video.Text("preset"), step.preset) << step.button;
        EXPECT_EQ(video.Text("resolution"), VideoPresets::SizeText(step.width, step.height));
        EXPECT_EQ(video.Text("bitrate"), std::to_wstring(step.bitrate));
        EXPECT_EQ(video.Player()->GetVideoResolutionX(), step.width);
        EXPECT_EQ(video.Player()->GetVideoResolutionY(), step.height);
        EXPECT_EQ(video.Player()->GetVideoBitrate(), step.bitrate);
    }
    ASSERT_TRUE(video.Click("camera_more", "race_videomenu_options"));
    EXPECT_EQ(video.mode.camera, 1);
    EXPECT_EQ(video.Text("cameralist"), L"camera 1");
    ASSERT_TRUE(video.Click("camera_less", "race_videomenu_options"));
    EXPECT_EQ(video.Text("cameralist"), L"camera 0");
}

TEST(StateVideoMenu, WithoutStoredSettingsTheOptionsOpenOnTheFirstPresetAndCustomIsTheDisplay)
{
    LogCapture quiet;
    VideoMenu video;
    video.Open();
    ASSERT_TRUE(video.Click("options"));
    EXPECT_EQ(video.Text("preset"), L"Low");
    // The preset's width of 320 takes the display's shape: 320 * 1024 / 1280 = 256.
    EXPECT_EQ(video.Text("resolution"), L"320x256");
    ASSERT_TRUE(video.Click("preset_less", "race_videomenu_options"));
    EXPECT_EQ(video.Text("preset"), L"Custom");
    // One step back from the first preset goes round to "Custom", which without stored settings is
    // the display's size at 1000.
    EXPECT_EQ(video.Text("resolution"), L"1280x1024");
    EXPECT_EQ(video.Text("bitrate"), L"1000");
}

// The options page shows the stored size whole when the screen holds it, else
// the first preset's; a recording takes what the page shows; the profile
// keeps what the player stored, through opening the page and recording.
TEST(StateVideoMenu, TheOptionsShowWhatIsRecordedAndKeepTheStoredSize)
{
    // On 800 x 600 a stored 1280x1024 does not fit, so the page shows 320x240, the first preset's
    // size. The stored 6000 stays, and as "Low" has 1000 the preset is "Custom". A stored 720x540
    // is "DVD" there, since 720 * 600 / 800 = 540, but "Custom" on 1280 x 1024, where "DVD" is
    // 720x576.
    struct Case {
        int32_t screenWidth, screenHeight;
        int32_t width, height, bitrate;
        const wchar_t* preset;
        const wchar_t* shown;
        int32_t shownBitrate;
    } cases[] = {
        {1280, 1024, 720, 540, 6000, L"Custom", L"720x540", 6000},
        {1280, 1024, 1024, 768, 1000, L"Custom", L"1024x768", 1000},
        {1280, 1024, 720, 576, 6000, L"DVD", L"720x576", 6000},
        {1280, 1024, 1280, 1024, 6000, L"HD 720p", L"1280x1024", 6000},
        {1920, 1080, 1920, 1080, 6000, L"HD 1080p", L"1920x1080", 6000},
        {1920, 1080, 720, 540, 3000, L"Custom", L"720x540", 3000},
        {800, 600, 1280, 1024, 6000, L"Custom", L"320x240", 6000},
        {800, 600, 720, 540, 6000, L"DVD", L"720x540", 6000},
        {1280, 1024, 0, 0, 1000, L"Low", L"320x256", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.bitrate) +
                     " on " + std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight));
        LogCapture quiet;
        VideoMenu video;
        // The screen has to be set before Open, since the presets shown depend on it.
        video.scope.system.width = c.screenWidth;
        video.scope.system.height = c.screenHeight;
        ASSERT_TRUE(video.Player()->SetVideoResolution(c.width, c.height));
        ASSERT_TRUE(video.Player()->SetVideoBitrate(c.bitrate));
        video.Open();
        ASSERT_TRUE(video.Click("options"));
        EXPECT_EQ(video.Text("preset"), c.preset);
        EXPECT_EQ(video.Text("resolution"), c.shown);
        EXPECT_EQ(video.Text("bitrate"), std::to_wstring(c.shownBitrate));
        // Read while the page is open, so what is recorded can be compared with what is shown.
        const Capture::Settings recorded = video.mode.GetRecordingSettings();
        EXPECT_EQ(VideoPresets::SizeText(recorded.width, recorded.height), c.shown);
        EXPECT_EQ(recorded.bitRate, c.shownBitrate);
        // Closes the options, so the profile is checked after the page was both opened and left. A
        // size that was shown as a substitute must not have been written back.
        ASSERT_TRUE(video.Click("ghosts"));
        EXPECT_EQ(video.Player()->GetVideoResolutionX(), c.width);
        EXPECT_EQ(video.Player()->GetVideoResolutionY(), c.height);
        EXPECT_EQ(video.Player()->GetVideoBitrate(), c.bitrate);
    }
}

TEST(StateVideoMenu, TypedBitRatesAndOtherSizesMakeTheCustomPreset)
{
    LogCapture quiet;
    VideoMenu video;
    ASSERT_TRUE(video.Player()->SetVideoResolution(720, 576));
    ASSERT_TRUE(video.Player()->SetVideoBitrate(6000));
    video.Open();
    ASSERT_TRUE(video.Click("options"));

    // The maximum of 15000 applies to the input and to the profile alike; the size stays as it
    // was.
    video.TypeBitrate(L"20000");
    EXPECT_EQ(video.Text("preset"), L"Custom");
    EXPECT_EQ(video.Text("bitrate"), L"15000");
    EXPECT_EQ(video.Player()->GetVideoBitrate(), 15000);
    EXPECT_EQ(video.Player()->GetVideoResolutionX(), 720);

    // The minimum applies to the stored value alone: the input keeps 50 while the profile gets
    // 100. A longer number can thus be typed digit by digit without being replaced on the way.
    video.TypeBitrate(L"50");
    EXPECT_EQ(video.Text("bitrate"), L"50");
    EXPECT_EQ(video.Player()->GetVideoBitrate(), 100);

    // Back to the preset's own rate: the preset shows again.
    video.TypeBitrate(L"6000");
    // The preset is matched anew after each change, so 720x576 at 6000 is "DVD" again.
    EXPECT_EQ(video.Text("preset"), L"DVD");
    EXPECT_EQ(video.Player()->GetVideoBitrate(), 6000);

    // "resolution_less" steps to the next smaller size, which no preset has.
    ASSERT_TRUE(video.Click("resolution_less", "race_videomenu_options"));
    // 640 follows 720 in the list of widths, and the height takes the display's shape: 640 * 1024
    // / 1280 = 512.
    EXPECT_EQ(video.Text("resolution"), L"640x512");
    EXPECT_EQ(video.Text("preset"), L"Custom");
    EXPECT_EQ(video.Player()->GetVideoResolutionX(), 640);
    EXPECT_EQ(video.Player()->GetVideoResolutionY(), 512);
    EXPECT_EQ(video.Player()->GetVideoBitrate(), 6000);
    ASSERT_TRUE(video.Click("resolution_more", "race_videomenu_options"));
    EXPECT_EQ(video.Text("resolution"), L"720x576");
    EXPECT_EQ(video.Text("preset"), L"DVD");
}

TEST(StateVideoMenu, TheMenuButtonOpensTheMainMenu)
{
    LogCapture quiet;
    VideoMenu video;
    video.Open();
    ASSERT_TRUE(video.Click("menu"));
    // Counted by the mode, so this also shows that one click opens the menu once.
    EXPECT_EQ(video.mode.menuOpened, 1);
}

} // namespace StateVideoMenuTestLocal
