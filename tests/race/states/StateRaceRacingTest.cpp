/*
 * Checks the racing, replay and bad performance states inside a real RaceMode opened in a test
 * application. Fixture registers the racing and replay states with the mode, and a test enters one
 * through OpenMode or ChangeState. What entering and leaving a state does is then read from the
 * counters, the chat manager, the music log or the pause flag. Snapshots are tested by saving,
 * overwriting and restoring. Objects a test lends to the application have to be taken back before
 * they are destroyed.
 */
#include "race/states/StateRaceRacing.h"

#include "app/application/SoundChannelAccess.h"
#include "app/system/System.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "modestates/ModeStatesTestSupport.h"
#include "race/mode/RaceMode.h"
#include "race/records/RaceData.h"
#include "race/states/StateRaceBadPerformance.h"
#include "race/states/StateRaceReplay.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace StateRaceRacingTestLocal {

using namespace Ro3;

// The ids tie this text to the tests: the last one looks up race_badperformance and then its menu
// button by name.
const char* const kGameStatesGui = "<gui>"
                                   "<dialog id='race_replayer' width='0.8'><button id='restart'/></dialog>"
                                   "<dialog id='race_badperformance' width='0.5'><button id='menu'/></dialog>"
                                   "</gui>";

// The game's racing state with its counters set as its derived states would.
class CountingRacing : public StateRaceRacing {
public:
    void Set(int32_t first, int32_t second, bool flag)
    {
        SetFirstCounter(first);
        SetSecondCounter(second);
        SetFlag(flag);
    }
};

class GameStatesMode : public RaceMode {
public:
    // Counts the call without passing it on to the base class, so a test sees the request to leave
    // and nothing further is done by this override.
    void OnLeaveToMenu() override { ++leftToMenu; }
    int32_t leftToMenu = 0;
};

// The game's race mode with the game's layers registered beside its own states.
struct Fixture {
    // Members are built in the order they are declared, so the log is already being captured when
    // the application and the mode come up. The two states are registered after Initialize, beside
    // those the mode adds itself.
    Fixture() : scope(kGameStatesGui), racing(new CountingRacing()), replay(new StateRaceReplay())
    {
        mode.Initialize();
        mode.GetStateManager()->RegisterState(racing.Get());
        mode.GetStateManager()->RegisterState(replay.Get());
    }
    ~Fixture()
    {
        // Some tests close the mode themselves, hence the check. Closing it here lets the states
        // leave while the application and both state pointers still exist.
        if (scope.application.IsModeOpen(&mode))
            scope.application.CloseMode(&mode);
    }
    CountingRacing* Racing() { return racing.Get(); }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    GameStatesMode mode;
    Ptr<CountingRacing> racing;
    Ptr<StateRaceReplay> replay;
};

TEST(StateRaceRacing, AfterAStartTheCountersBeginAgainOtherwiseTheyStay)
{
    Fixture f;
    ASSERT_NE(f.Racing(), nullptr);
    f.Racing()->Set(7, 3, true);
    // Entered directly, without the starting state before it, so 7 and 3 have to survive. The flag
    // is cleared either way.
    f.scope.application.OpenMode(&f.mode, f.Racing());
    EXPECT_EQ(f.Racing()->GetFirstCounter(), 7);
    EXPECT_EQ(f.Racing()->GetSecondCounter(), 3);
    EXPECT_FALSE(f.Racing()->GetFlag());
    EXPECT_EQ(f.Racing()->GetSplitTimeDistance(), 100);

    f.Racing()->Set(7, 3, true);
    // Going through the starting state is what makes the next entry reset the counters, to 0 and
    // -1.
    f.mode.ChangeToStarting();
    f.mode.ChangeState(f.Racing());
    EXPECT_EQ(f.Racing()->GetFirstCounter(), 0);
    EXPECT_EQ(f.Racing()->GetSecondCounter(), -1);
    EXPECT_FALSE(f.Racing()->GetFlag());
}

TEST(StateRaceRacing, TheChatMakesWayForTheRace)
{
    Fixture f;
    XmppMode chat;
    // The application only borrows the chat, which is declared after the fixture and so destroyed
    // before it. The pointer has to be reset at the end of the test, or the fixture's clean-up
    // could meet a destroyed object.
    f.scope.application.chatMode = &chat;
    ASSERT_FALSE(chat.GetManager()->IsRaceActive());
    f.scope.application.OpenMode(&f.mode, f.Racing());
    EXPECT_TRUE(chat.GetManager()->IsRaceActive());
    // The manager's own race check each frame follows the platform's
    // race-running flag, which the racing state holds up while it runs.
    chat.GetManager()->Update(0.02);
    EXPECT_TRUE(chat.GetManager()->IsRaceActive());
    ASSERT_NE(GetSystem(), nullptr);
    EXPECT_TRUE(GetSystem()->GetSharedFlag());
    f.scope.application.CloseMode(&f.mode);
    EXPECT_FALSE(GetSystem()->GetSharedFlag());
    // Closing the race lowers the flag; the test reads the manager again after this Update, which
    // takes the lowered flag over.
    chat.GetManager()->Update(0.02);
    EXPECT_FALSE(chat.GetManager()->IsRaceActive());
    f.scope.application.chatMode = nullptr;
}

TEST(StateRaceRacing, ASnapshotBringsBackTheJumpReadOutAndTheCounters)
{
    Fixture f;
    f.scope.application.OpenMode(&f.mode, f.Racing());
    RaceMode::JumpInfo jump;
    jump.landed = 1;
    jump.length = 23.5;
    jump.time = 4200;
    f.mode.RestoreJumpInfo(&jump);
    f.Racing()->Set(4, 9, true);
    // The snapshot joins two sources: the jump read-out belongs to the mode, the counters and the
    // flag to the state.
    std::unique_ptr<StateRaceRacing::Snapshot> snapshot = f.Racing()->CreateSnapshot();

    // Everything saved is overwritten with different values first. Otherwise the checks below
    // would pass even if the restore did nothing.
    RaceMode::JumpInfo other;
    f.mode.RestoreJumpInfo(&other);
    f.Racing()->Set(0, -1, false);
    f.Racing()->RestoreSnapshot(*snapshot);
    EXPECT_EQ(f.mode.GetJumpInfo().landed, 1);
    EXPECT_EQ(f.mode.GetJumpInfo().length, 23.5);
    EXPECT_EQ(f.mode.GetJumpInfo().time, 4200);
    EXPECT_EQ(f.Racing()->GetFirstCounter(), 4);
    EXPECT_EQ(f.Racing()->GetSecondCounter(), 9);
    EXPECT_TRUE(f.Racing()->GetFlag());
}

TEST(StateRaceReplay, RestartsTheRaceClockAndTakesAPairOfRecords)
{
    Fixture f;
    f.scope.application.OpenMode(&f.mode, f.replay.Get());
    auto* replay = dynamic_cast<StateRaceReplay*>(f.mode.GetTopState());
    ASSERT_EQ(replay, f.replay.Get());
    // A clock away from 0 is needed for the restart to have something to reset.
    f.mode.SetRaceClock(12.0);
    replay->Restart();
    EXPECT_EQ(f.mode.GetRaceClock(), 0.0);
    EXPECT_FALSE(f.mode.IsPaused());

    Ptr<RaceData> first(new RaceData());
    Ptr<RaceData> second(new RaceData());
    for (RaceData* record : {first.Get(), second.Get()}) {
        record->SetTrackId(f.mode.GetTrackId());
        record->SetWeatherId(f.mode.GetWeatherId());
    }
    // The second record is already in the mode when the pair is set. The count must still end at
    // 2, not 3, and the order must be that of the pair, with the first record at index 0.
    f.mode.AddRaceData(second.Get());
    replay->SetRaceDataPair(first.Get(), second.Get());
    ASSERT_EQ(f.mode.GetRaceDataCount(), 2);
    EXPECT_EQ(f.mode.GetRaceData(0), first.Get());
    EXPECT_EQ(f.mode.GetRaceData(1), second.Get());

    RaceMode::JumpInfo jump;
    jump.length = 8.0;
    f.mode.RestoreJumpInfo(&jump);
    std::unique_ptr<StateRaceReplay::Snapshot> snapshot = replay->CreateSnapshot();
    RaceMode::JumpInfo none;
    f.mode.RestoreJumpInfo(&none);
    replay->RestoreSnapshot(*snapshot);
    EXPECT_EQ(f.mode.GetJumpInfo().length, 8.0);
}

// A music channel that keeps the commands and settings it was handed, in order.
class RecordingMusic : public SoundChannelAccess {
public:
    // Holds a reference to the caller's log, so two channels can write into one list and the order
    // between them becomes visible. The list must outlive any command sent to the channel.
    explicit RecordingMusic(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void SetPlayFlag(bool play) override { log.push_back(name + (play ? " loop" : " once")); }
    // std::to_string writes six decimals, which is why a volume of 0.4 appears as 0.400000 in the
    // expected lines.
    void SetVolume(float volume) override { log.push_back(name + " volume " + std::to_string(volume)); }
    void SendCommand(int32_t command) override
    {
        log.push_back(name + (command == COMMAND_PLAY ? " play" : command == COMMAND_STOP ? " stop" : " other"));
    }
    std::vector<std::string>& log;
    std::string name;
};

TEST(StateRaceReplay, TheMenuMusicStandsInForTheRaceMusicWhileItRuns)
{
    Fixture f;
    std::vector<std::string> log;
    RecordingMusic menuMusic(log, "menu");
    f.scope.application.menuMusic = &menuMusic;
    // The race channel is handed over to the mode and the test keeps no pointer to it, while the
    // menu channel stays a local object that the application borrows.
    f.mode.SetRaceMusic(new RecordingMusic(log, "race"));
    f.scope.application.OpenMode(&f.mode, f.Racing());
    // The race music loops at half the profile's music volume (0.8 without a profile).
    EXPECT_EQ(log, (std::vector<std::string>{"race loop", "race volume 0.400000", "race play"}));
    EXPECT_TRUE(f.mode.IsRaceMusicPlaying());
    log.clear();
    f.mode.ChangeState(f.replay.Get());
    // The order matters: the state being left stops its music before the new one starts the
    // menu's, so the two never play together.
    EXPECT_EQ(log, (std::vector<std::string>{"race stop", "menu play"}));
    EXPECT_FALSE(f.mode.IsRaceMusicPlaying());
    log.clear();
    f.mode.ChangeState(f.Racing());
    EXPECT_EQ(log, (std::vector<std::string>{"menu stop", "race loop", "race volume 0.400000", "race play"}));
    log.clear();
    // A second start while it plays changes nothing; closing the race stops it.
    f.mode.PlayRaceMusic();
    EXPECT_TRUE(log.empty());
    // Closed here and not left to the fixture, which is destroyed after the log: the stop command
    // would then be written into a list that no longer exists.
    f.scope.application.CloseMode(&f.mode);
    EXPECT_EQ(log, (std::vector<std::string>{"race stop"}));
    f.scope.application.menuMusic = nullptr;
}

TEST(StateRaceBadPerformance, PausesBehindItsWarningAndItsMenuButtonLeavesTheRace)
{
    Fixture f;
    // The game's race mode registers it itself.
    auto* registered =
        dynamic_cast<StateRaceBadPerformance*>(f.mode.GetStateManager()->FindState(StateRaceBadPerformance::TYPE));
    ASSERT_NE(registered, nullptr);
    StateRaceBadPerformance& state = *registered;
    f.scope.application.OpenMode(&f.mode, &state);
    EXPECT_TRUE(f.mode.IsPaused());
    GuiDialog* warning = state.FindDialog(String("race_badperformance"));
    ASSERT_NE(warning, nullptr);
    // The click is given straight to the state as the button element, without going through the
    // mouse or the mode. It has to end in OnLeaveToMenu, called once.
    state.OnGuiEvent(Ro3ModeStatesTest::FindElement(warning, "menu"));
    EXPECT_EQ(f.mode.leftToMenu, 1);
}

} // namespace StateRaceRacingTestLocal
