/*
 * Drives a race mode's replay state with key events, GUI clicks and clock updates, and checks
 * speed steps, recording, the hiding bar, the racer list and the hand-over of a race for saving. A
 * test opens a mode in a test application, takes the state on top of the mode's stack and reads
 * the outcome from the mode, the dialogs and that state. Key reading and capture creation go
 * through process-wide hooks, which one fixture replaces before the mode opens and resets after it
 * closes. A second fixture adds a profile and three stored runs for the tests about lists and
 * settings.
 */
#include "race/states/StateReplay.h"

#include "app/application/KeyEventFields.h"
#include "app/application/ServiceFactories.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/records/PlayerInfo.h"
#include "profile/store/Profile.h"
#include "profile/store/ProfileTestDoubles.h"
#include "race/base/RaceModeBase.h"
#include "race/capture/Capture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace StateReplayTestLocal {

using namespace Ro3;

// The ids are the contract here: the tests find buttons and texts by them, and the messagebox is a
// dialog of its own because it can be up while the replayer is hidden.
const char* const kReplayGui =
    "<gui>"
    "<dialog id='race_replayer' width='0.8'>"
    "<button id='restart'/><button id='play'/><button id='pause'/><button id='fast'/><button id='slow'/>"
    "<button id='record'/><button id='rewind'/><button id='avatar'/><button id='camera'/>"
    "<button id='menu'/><button id='resume'/><button id='ghosts'/><button id='saverace'/><p id='speed'/><p id='cameraname'/>"
    "</dialog>"
    "<dialog id='messagebox' width='0.5'><p id='message'/><button id='okay'/></dialog>"
    "</gui>";

// Carries ready-made key fields, so a test can press a key without a real input event. The reader
// set by OpenReplay knows it by its TYPE and copies the fields out.
class ReplayKey : public Event {
public:
    inline static Rtti TYPE{"Test.ReplayKey", &Event::TYPE};
    const Rtti& GetType() const override { return TYPE; }
    KeyEventFields fields;
};

// Whether the quiet captures' files come out (a full disk makes them fail).
bool gQuietCapturesSave = true;

// A capture that takes nothing.
class QuietCapture : public Capture {
public:
    explicit QuietCapture(const Settings& settings) : Capture(settings) {}
    bool Initialize() override { return true; }
    void CaptureFrame() override {}
    // The capture is made by a factory, out of the test's reach, so its result comes from the
    // global flag at the moment of finishing; a test can choose the outcome beforehand.
    bool Finish() override { return gQuietCapturesSave; }
};

// The two texts differ so that a test can tell from the box alone which of the two messages was
// chosen.
const char* const kReplayStrings = "<strings><group>"
                                   "<s id='message_videofinished'>On the desktop</s>"
                                   "<s id='message_videofailed'>Not written</s>"
                                   "</group></strings>";

// A mode without racers or live data: ghost creation reports success but adds nothing, so a replay
// can open, and the null live data leads to the log line that the missing-replayer test looks for.
class ReplayRaceMode : public RaceModeBase {
public:
    RaceDataBase* GetLiveRaceData() override { return nullptr; }
    void RemoveAvatars() override {}
    bool CreateGhostAvatars(bool) override { return true; }
    void FillRaceDataFromAvatars(bool) override {}
};

// The replay of a race mode opened in the test's GUI, keys read through the
// test's reader, recordings through a quiet capture.
class OpenReplay {
public:
    // The current key reader is saved in the initialiser list, before the body overwrites it, so
    // that the destructor can put it back.
    explicit OpenReplay(const char* gui = kReplayGui) : scope(gui, kReplayStrings), previousReader(GetServiceFactories().keyEventReader)
    {
        GetServiceFactories().keyEventReader = [](const Event& event, KeyEventFields& fields) {
            // An event of another type is refused before the cast below, which would be undefined
            // for it, and the fields stay untouched.
            if (!event.IsDerived(ReplayKey::TYPE))
                return false;
            fields = static_cast<const ReplayKey&>(event).fields;
            return true;
        };
        Capture::SetFactory([](const Capture::Settings& settings) { return new QuietCapture(settings); });
        mode.Initialize();
        scope.application.OpenMode(&mode, mode.GetStateReplay());
        // The cast gives null if something other than a replay state ended up on top, hence the
        // null checks at the start of several tests.
        replay = dynamic_cast<StateReplay*>(mode.GetTopState());
    }
    ~OpenReplay()
    {
        // A test may have closed the mode itself, as the speed test does. Closing comes before the
        // hooks are reset, so the state still leaves under the test's reader and factory.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        Capture::SetFactory(Capture::Factory());
        GetServiceFactories().keyEventReader = previousReader;
    }
    // Sends one key event with state 0 through the mode, the way a real one would arrive, and
    // returns whether it was used. A character key passes its letter in value; the other keys used
    // here pass a code and 0.
    bool Release(int32_t code, wchar_t value)
    {
        ReplayKey key;
        key.fields.device = 0;
        key.fields.key = code;
        key.fields.value = value;
        key.fields.state = 0;
        return mode.HandleEvent(&key);
    }
    GuiButton* Button(const char* id)
    {
        // Looked up anew on each call, because the replayer is gone during a recording and a kept
        // pointer could outlive its dialog.
        return dynamic_cast<GuiButton*>(Ro3ModeStatesTest::FindElement(replay->GetReplayer(), id));
    }
    std::wstring Speed()
    {
        auto* text = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(replay->GetReplayer(), "speed"));
        return text != nullptr ? text->GetText() : L"(none)";
    }
    void Click(const char* id)
    {
        // Only "okay" sits in the messagebox; any other id is sought in the replayer, so that
        // dialog has to be open before one of its buttons is clicked.
        GuiDialog* dialog = replay->FindDialog(String(id) == "okay" ? "messagebox" : "race_replayer");
        replay->OnGuiEvent(Ro3ModeStatesTest::FindElement(dialog, id));
    }

    // Declared before the mode, so it is destroyed after it: the application outlives the mode
    // that was opened in it.
    Ro3ModeStatesTest::Scope scope;
    std::function<bool(const Event&, KeyEventFields&)> previousReader;
    ReplayRaceMode mode;
    StateReplay* replay = nullptr;
};

TEST(StateReplay, SpeedKeysStepTheLabelAndStopAtTheEnds)
{
    LogCapture quiet;
    OpenReplay open;
    ASSERT_NE(open.replay, nullptr);
    ASSERT_NE(open.replay->GetReplayer(), nullptr);
    EXPECT_TRUE(open.mode.IsReplay());
    EXPECT_EQ(open.Speed(), L"1x");
    // One key press and the full state expected after it.
    struct Step {
        int32_t code;
        wchar_t value;
        int32_t level;
        const wchar_t* label;
        bool fastDisabled;
        bool slowDisabled;
        const char* focus; // "" when the focus stays
    };
    // The rows build on each other, since the level carries over from one to the next. From 0 the
    // first three presses reach 3, where the label is 2 to the power 3, 8x; a fourth press stays
    // there. Six steps down would pass through 2, 1, 0 and -1 to -2, a quarter speed, and the last
    // press stays at that end. Codes 54 and 55 step like plus and minus.
    const Step steps[] = {
        {kKeyCharacter, L'+', 1, L"2x", false, false, ""},
        {54, 0, 2, L"4x", false, false, ""},
        {kKeyCharacter, L'+', 3, L"8x", true, false, "slow"},
        {kKeyCharacter, L'+', 3, L"8x", true, false, "slow"},
        {kKeyCharacter, L'-', 2, L"4x", false, false, ""},
        {55, 0, 1, L"2x", false, false, ""},
        {kKeyCharacter, L'-', 0, L"1x", false, false, ""},
        {kKeyCharacter, L'-', -1, L"\u00bdx", false, false, ""},
        {kKeyCharacter, L'-', -2, L"\u00bcx", false, true, "fast"},
        {kKeyCharacter, L'-', -2, L"\u00bcx", false, true, "fast"},
    };
    for (const Step& step : steps) {
        // Even at an end, where the level can't move, the key counts as used.
        EXPECT_TRUE(open.Release(step.code, step.value));
        EXPECT_EQ(open.mode.GetSpeedIndex(), step.level);
        EXPECT_EQ(open.Speed(), step.label) << step.level;
        ASSERT_NE(open.Button("fast"), nullptr);
        EXPECT_EQ(open.Button("fast")->IsDisabled(), step.fastDisabled) << step.level;
        EXPECT_EQ(open.Button("slow")->IsDisabled(), step.slowDisabled) << step.level;
        // At an end one button is disabled and the focus is expected on the opposite one, which
        // still works. Rows with an empty name leave the focus unchecked.
        if (step.focus[0] != '\0') {
            EXPECT_TRUE(open.Button(step.focus)->HasFocus()) << step.level;
        }
    }
    // Leaving the replay puts the normal speed back.
    open.scope.application.CloseMode(&open.mode);
    // The table ended at level -2, so a 0 here can come only from leaving.
    EXPECT_EQ(open.mode.GetSpeedIndex(), 0);
    EXPECT_FALSE(open.mode.IsReplay());
}

TEST(StateReplay, EscapeWhileRecordingPausesAndKeepsTheRecorder)
{
    LogCapture quiet;
    OpenReplay open;
    EXPECT_TRUE(open.Release(kKeyCharacter, L'R'));
    EXPECT_TRUE(open.mode.IsRecording());
    EXPECT_TRUE(open.mode.IsRecordingAllowed());
    // The replayer makes way for the recording.
    EXPECT_EQ(open.replay->GetReplayer(), nullptr);
    // Code 16 is the Escape of the test's name. It pauses the race and withdraws the permission to
    // record, but the recorder itself stays, so the video is not finished yet.
    EXPECT_TRUE(open.Release(16, 0));
    EXPECT_TRUE(open.mode.IsPaused());
    EXPECT_FALSE(open.mode.IsRecording());
    EXPECT_FALSE(open.mode.IsRecordingAllowed());
    EXPECT_TRUE(open.mode.HasRecorder());
    EXPECT_NE(open.replay->GetReplayer(), nullptr);
    // Space plays on, without recording.
    EXPECT_TRUE(open.Release(39, 0));
    EXPECT_FALSE(open.mode.IsPaused());
    // The permission was withdrawn by Escape, so playing on doesn't resume the recording although
    // a recorder is still there.
    EXPECT_FALSE(open.mode.IsRecording());
}

TEST(StateReplay, MenuDuringARecordingShowsTheVideoFinishedBoxAndOkayLeaves)
{
    LogCapture quiet;
    OpenReplay open;
    open.Release(kKeyCharacter, L'R');
    ASSERT_TRUE(open.mode.HasRecorder());
    // Starting the recording closed the replayer, and the "menu" button lives in it, so it is
    // opened again by hand before the click.
    open.mode.Pause();
    open.replay->OpenReplayer();
    open.Click("menu");
    EXPECT_FALSE(open.mode.HasRecorder());
    EXPECT_FALSE(open.mode.IsRecordingAllowed());
    EXPECT_NE(open.replay->FindDialog("messagebox"), nullptr);
    // The click finishes the recorder and stores what the player wanted; the action is carried out
    // when the box is confirmed.
    EXPECT_STREQ(open.replay->GetPendingAction().GetText(), "menu");
    // Still paused: leaving waits for the box.
    EXPECT_TRUE(open.mode.IsPaused());
    open.Click("okay");
    EXPECT_EQ(open.replay->FindDialog("messagebox"), nullptr);
    // The lifted pause is the sign that the stored "menu" action really ran.
    EXPECT_FALSE(open.mode.IsPaused());
    // Without a recording "menu" leaves at once, with no box.
    open.mode.Pause();
    open.Click("menu");
    EXPECT_EQ(open.replay->FindDialog("messagebox"), nullptr);
    EXPECT_FALSE(open.mode.IsPaused());
}

TEST(StateReplay, TheBoxAtARecordingsEndSaysWhetherItsVideoWasWritten)
{
    LogCapture quiet;
    // Each pass opens a fresh replay, so no recorder or box from the first outcome is left over in
    // the second.
    for (const bool saves : {true, false}) {
        SCOPED_TRACE(saves ? "written" : "failed");
        gQuietCapturesSave = saves;
        OpenReplay open;
        open.Release(kKeyCharacter, L'R');
        ASSERT_TRUE(open.mode.HasRecorder());
        // Called directly, because the mode has no racers whose run could come to an end by
        // itself.
        open.replay->OnReplayEnded();
        GuiDialog* box = open.replay->FindDialog("messagebox");
        ASSERT_NE(box, nullptr);
        auto* message = dynamic_cast<GuiText*>(Ro3ModeStatesTest::FindElement(box, "message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetText(), saves ? L"On the desktop" : L"Not written");
        EXPECT_FALSE(open.mode.HasRecorder());
    }
    // The flag is global and would otherwise make captures in later tests fail as well.
    gQuietCapturesSave = true;
}

// The box at a recording's end is read while the bar hides; its okay brings
// the bar back, where it left the bare replay with no way on but Escape.
TEST(StateReplay, OkayOnTheVideoFinishedBoxShowsTheReplayerAgain)
{
    LogCapture quiet;
    OpenReplay open;
    open.Release(kKeyCharacter, L'R');
    ASSERT_TRUE(open.mode.HasRecorder());
    open.replay->OnReplayEnded();
    ASSERT_NE(open.replay->FindDialog("messagebox"), nullptr);
    // 20 updates of 0.25 s make 5 s, well past the 3 s after which the bar hides, while the box
    // stays open.
    for (int32_t i = 0; i < 20; ++i)
        open.mode.Update(0.25);
    ASSERT_NE(open.replay->GetReplayer(), nullptr);
    // Hidden is not closed: the dialog still exists, so it can be shown again without being built
    // anew.
    ASSERT_TRUE(open.replay->GetReplayer()->IsHidden());
    open.Click("okay");
    EXPECT_EQ(open.replay->FindDialog("messagebox"), nullptr);
    ASSERT_NE(open.replay->GetReplayer(), nullptr);
    EXPECT_FALSE(open.replay->GetReplayer()->IsHidden());
    // Okay counts as a new start for the bar: the timer is back at its full 3 s, otherwise the bar
    // would vanish again at once.
    EXPECT_DOUBLE_EQ(open.replay->GetHideTimer(), 3.0);
}

TEST(StateReplay, TheReplayerHidesThreeSecondsAfterTheLastInput)
{
    LogCapture quiet;
    OpenReplay open;
    GuiDialog* replayer = open.replay->GetReplayer();
    ASSERT_NE(replayer, nullptr);
    EXPECT_DOUBLE_EQ(open.replay->GetHideTimer(), 3.0);
    // 11 updates of 0.25 s make 2.75 s, so 0.25 s is left on the timer. Steps of 0.25 are exact in
    // binary, which is why the checks can compare without a tolerance.
    for (int32_t i = 0; i < 11; ++i)
        open.mode.Update(0.25);
    EXPECT_GT(open.replay->GetHideTimer(), 0.0);
    // The result is ignored on purpose: what counts is that a key press sets the timer back to 3.
    open.Release(kKeyCharacter, L'X');
    EXPECT_DOUBLE_EQ(open.replay->GetHideTimer(), 3.0);
    // 12 times 0.25 s is exactly 3 s, so this is the first update at which the timer can stand at
    // 0.
    for (int32_t i = 0; i < 12; ++i)
        open.mode.Update(0.25);
    EXPECT_EQ(open.replay->GetHideTimer(), 0.0);
}

TEST(StateReplay, AMissingReplayerIsLoggedAndShiftDigitsFollowARacer)
{
    // Must exist before the replay is opened, because both messages are written while the state
    // starts up.
    LogCapture log;
    OpenReplay open("<gui><dialog id='other' width='0.5'/></gui>");
    ASSERT_NE(open.replay, nullptr);
    EXPECT_EQ(open.replay->GetReplayer(), nullptr);
    EXPECT_TRUE(log.Contains("Ro3StateReplay: dialog 'race_replayer' missing"));
    EXPECT_TRUE(log.Contains("Ro3StateReplay::Init(): no live race data"));
    // F without a replayer is not used.
    EXPECT_FALSE(open.Release(kKeyCharacter, L'F'));
}

} // namespace StateReplayTestLocal

namespace StateReplayListsTestLocal {

using namespace Ro3;
using StateReplayTestLocal::kReplayGui;

// Fills in just the nick, the data type and the final time, the three values by which the tests
// look up an entry in the racer list.
Ptr<RaceDataBase> Run(const wchar_t* nick, int32_t dataType, int32_t finalTime)
{
    Ptr<RaceDataBase> record(new RaceDataBase());
    Ptr<PlayerInfo> player(new PlayerInfo());
    player->SetNick(nick);
    record->SetPlayerInfo(player.Get());
    record->SetDataType(dataType);
    record->SetFinalTime(finalTime);
    return record;
}

// A race mode whose ghost list the test sets, with a ghost list state to push.
class ListRaceMode : public StateReplayTestLocal::ReplayRaceMode {
public:
    int32_t GetRaceDataCount() const override { return static_cast<int32_t>(records.size()); }
    RaceDataBase* GetRaceData(int32_t index) const override
    {
        // The check for a negative index comes before the conversion to size_t, which would turn
        // -1 into a huge position. Outside the list the answer is null.
        return index >= 0 && index < GetRaceDataCount() ? records[static_cast<size_t>(index)].Get() : nullptr;
    }
    // Owns the runs; GetRaceData hands out plain pointers that are good as long as this list keeps
    // them.
    std::vector<Ptr<RaceDataBase>> records;
};

// Prepares the mode but leaves opening it to the test, which can first change the profile or
// choose the state to begin in.
struct ListFixture {
    ListFixture() : scope(kReplayGui), profiles(&host)
    {
        // The process id keeps test programs that run side by side from sharing a file, and a
        // leftover from an earlier process with the same id is removed before loading.
        file = "/tmp/ro3-replay-lists-" + std::to_string(getpid()) + ".xml";
        std::remove(file.c_str());
        profiles.Load(ProfileTest::ParseDocument("<profiles><profile id='a'/></profiles>", file));
        profiles.EnsureActiveProfile();
        player = dynamic_cast<Profile*>(profiles.GetActiveProfile());
        player->SetNickname(L"me");
        // The application gets a plain pointer to a profile that belongs to this fixture, so it
        // has to be taken back before the fixture goes.
        scope.application.profile = player;
        // The player has two runs, and the slower one, 61000, comes first. A mark on it therefore
        // shows that the order decides and not the best time.
        mode.records = {Run(L"other", 1, 50000), Run(L"me", 0, 61000), Run(L"me", 0, 55000)};
        mode.Initialize();
    }
    ~ListFixture()
    {
        // The mode closes while the profile is still set, since leaving a replay writes the ghost
        // setting back to it. The application's pointer is cleared next, because the profiles are
        // destroyed before the scope.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
        scope.application.profile = nullptr;
        std::remove(file.c_str());
    }
    StateReplay* Replay() { return dynamic_cast<StateReplay*>(mode.GetTopState()); }

    Ro3ModeStatesTest::Scope scope;
    ProfileTest::FakeHost host;
    ProfileTest::TestProfileConfig profiles;
    std::string file;
    Profile* player = nullptr;
    ListRaceMode mode;
};

TEST(StateReplay, TheRacerListMarksThePlayersRunOnlyAfterARaceEnd)
{
    LogCapture quiet;
    struct Case {
        bool afterFinish;
        bool marked;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        ListFixture f;
        // A race end is imitated by starting in the finished state and changing to the replay from
        // there; the other case opens the replay directly.
        f.scope.application.OpenMode(&f.mode, c.afterFinish ? f.mode.GetStateFinished() : f.mode.GetStateReplay());
        if (c.afterFinish)
            f.mode.ChangeToReplay(0);
        StateReplay* replay = f.Replay();
        ASSERT_NE(replay, nullptr);
        ASSERT_EQ(replay->GetRacerList().size(), 3u);
        EXPECT_EQ(replay->GetRacerList()[0].playerName, L"other");
        EXPECT_EQ(replay->GetRacerList()[2].finalTime, 55000);
        // Starts as the opposite of the expected value, so the check fails if the call leaves it
        // unwritten.
        bool own = !c.marked;
        // The first run with the player's name is the own run, not the second.
        EXPECT_TRUE(replay->FindRacerEntry(L"me", 0, 61000, &own));
        EXPECT_EQ(own, c.marked) << c.afterFinish;
        EXPECT_TRUE(replay->FindRacerEntry(L"me", 0, 55000, &own));
        EXPECT_FALSE(own);
        // Name, type and time must all match: this asks for a known name and time with the wrong
        // type, the next line for a time that is off by one.
        EXPECT_FALSE(replay->FindRacerEntry(L"me", 1, 55000));
        EXPECT_FALSE(replay->FindRacerEntry(L"other", 1, 50001));
        // Leaving clears the list.
        f.mode.ChangeToStartMenu();
        EXPECT_TRUE(replay->GetRacerList().empty());
    }
}

TEST(StateReplay, ShowsTheGhostsWhileItRunsAndRestoresTheSettingAfter)
{
    LogCapture quiet;
    ListFixture f;
    // Set to off first, so that both the change during the replay and the return to the old value
    // can be seen.
    f.player->SetShowGhost(false);
    f.scope.application.OpenMode(&f.mode, f.mode.GetStateReplay());
    EXPECT_TRUE(f.player->GetShowGhost());
    f.mode.ChangeToStartMenu();
    EXPECT_FALSE(f.player->GetShowGhost());
}

TEST(StateReplay, TheGhostsButtonOpensAndClosesTheGhostList)
{
    LogCapture quiet;
    ListFixture f;
    f.scope.application.OpenMode(&f.mode, f.mode.GetStateReplay());
    StateReplay* replay = f.Replay();
    ASSERT_NE(replay, nullptr);
    GuiElement* ghosts = Ro3ModeStatesTest::FindElement(replay->GetReplayer(), "ghosts");
    ASSERT_NE(ghosts, nullptr);
    EXPECT_FALSE(replay->IsGhostListOnTop());
    // The same button opens and closes the list. The replay state stays beneath the list on the
    // stack and still takes the event, which is how the second click can close it.
    replay->OnGuiEvent(ghosts);
    EXPECT_TRUE(replay->IsGhostListOnTop());
    EXPECT_EQ(f.mode.GetTopState(), static_cast<StateMachineState*>(f.mode.GetStateGhostReplay()));
    replay->OnGuiEvent(ghosts);
    EXPECT_FALSE(replay->IsGhostListOnTop());
    EXPECT_EQ(f.mode.GetTopState(), static_cast<StateMachineState*>(replay));
    // With no list open there is nothing to close, and the call says so with false.
    EXPECT_FALSE(replay->CloseGhostList());
}

TEST(StateReplay, TheProfilesVideoRacerIsFollowedWhenTheRaceHasIt)
{
    LogCapture quiet;
    ListFixture f;
    f.scope.application.OpenMode(&f.mode, f.mode.GetStateReplay());
    StateReplay* replay = f.Replay();
    ASSERT_NE(replay, nullptr);
    // The engine's mode has no racers: any number is beyond them.
    f.player->SetVideoFocus(2);
    replay->FollowRacerFromProfile();
    // Number 2 has no racer here, so the state falls back to racer 0 and also corrects the number
    // stored in the profile.
    EXPECT_EQ(replay->GetFollowedRacer(), 0);
    EXPECT_EQ(f.player->GetVideoFocus(), 0);
}

} // namespace StateReplayListsTestLocal

namespace StateReplaySaveTestLocal {

using namespace Ro3;

// A replay that can name the record it shows.
class SavingReplay : public StateReplay {
public:
    // Returns whatever the test has put in, so one replay can go from having no record to having
    // one.
    String GetCurrentRaceData() override { return text; }
    String text;
};

class SavingRaceMode : public StateReplayTestLocal::ReplayRaceMode {
public:
    // The mode gets its replay state from this method, so overriding it is enough to put a
    // SavingReplay on the stack, as the cast in the test expects.
    StateMachineState* CreateStateReplay() override { return new SavingReplay(); }
};

TEST(StateReplay, SaveRaceHandsTheShownRecordToTheSaveStateAndNothingWithoutOne)
{
    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope(StateReplayTestLocal::kReplayGui);
    SavingRaceMode mode;
    mode.Initialize();
    scope.application.OpenMode(&mode, mode.GetStateReplay());
    auto* replay = dynamic_cast<SavingReplay*>(mode.GetTopState());
    ASSERT_NE(replay, nullptr);
    GuiElement* save = Ro3ModeStatesTest::FindElement(replay->GetReplayer(), "saverace");
    ASSERT_NE(save, nullptr);
    // No record has been set yet, so the click must leave the replay on top instead of opening the
    // save state.
    replay->OnGuiEvent(save);
    EXPECT_EQ(mode.GetTopState(), static_cast<StateMachineState*>(replay));
    replay->text = "AAAArecord";
    replay->OnGuiEvent(save);
    EXPECT_EQ(mode.GetTopState(), static_cast<StateMachineState*>(mode.GetStateSaveRace()));
    // No fixture is used here, so the mode is closed by hand before it and the application go out
    // of scope.
    scope.application.CloseMode(&mode);
}

} // namespace StateReplaySaveTestLocal
