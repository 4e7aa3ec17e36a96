// The online race's pause screen: a broadcast client's qualifying run that is
// left from it ends its TV broadcast first, and the chosen way out follows
// only once the server took that end.
#include "game/live/StateRaceLivePaused.h"

#include "app/startup/CommandLineOptions.h"
#include "game/RaceLiveMode.h"
#include "game/live/LiveAnswerTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "race/hud/HudMode.h"
#include "race/records/RaceData.h"
#include "skier/avatar/Avatar.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace StateRaceLivePausedTestLocal {

using namespace Ro3;

// A racer whose run is still going.
class PausedRacer : public Avatar {
public:
    explicit PausedRacer(RaceMode* mode) : Avatar(mode)
    {
        Ptr<RaceData> own(new RaceData());
        own->SetFinishState(RaceData::RACING);
        SetRaceData(own.Get());
    }
    void ReservedStepHook() override {}
    void ApplyKeyInput(int32_t, bool) override {}
    void StartPhysics() override {}
    int32_t GetStepsDue(double) override { return 0; }
    void DoStep() override {}
    void UpdateFrame(double) override {}
    void SetPose(const Matrix3f&, const Vector3f&) override {}
    int32_t GetSpeedValue() override { return 0; }
    Vector3f GetMotion() override { return Vector3f(0.0f, 0.0f, 0.0f); }
    void SetFadeFactor(float) override {}
    void SetVolume(float) override {}
    void PauseSounds(bool) override {}
    void SetShadowLevel(int32_t) override {}
    void UpdateModel(double) override {}
    RigidBodyP2* GetRootBody() override { return nullptr; }
    bool IsPhysicsRunning() override { return true; }
    void CheckRaceRules(const Vector3f&, const Vector3f&, double, double) override {}
    int32_t GetFrame() override { return 0; }
    bool IsFallen() override { return false; }
    bool IsAirborne() override { return false; }
};

// The pause screen with its batches kept instead of sent.
class KeepingPaused : public StateRaceLivePaused {
public:
    bool SendBatch(CommandBatch* batch) override
    {
        sent.emplace_back(batch);
        return true;
    }
    std::vector<std::unique_ptr<CommandBatch>> sent;
};

// A HUD that notes whether it shows the starts left.
class StartsLeftHud : public HudMode {
public:
    void ShowStartsLeft(bool show) override { shown.push_back(show); }
    std::vector<bool> shown;
};

// The ways out counted instead of taken.
class PausingMode : public RaceLiveMode {
public:
    StateMachineState* CreateStatePaused() override { return new KeepingPaused(); }
    Mode* GetHudMode() const override { return hud.get(); }
    std::unique_ptr<StartsLeftHud> hud = std::make_unique<StartsLeftHud>();
    void ChangeToStartMenu() override { ++startMenus; }
    void RestartRace() override { ++restarts; }
    int startMenus = 0;
    int restarts = 0;
};

const char* const kPauseGui = "<gui><dialog id='race_paused'><button id='restart'/><button id='replay'/>"
                              "<button id='game'/><button id='menu'/><button id='resume'/></dialog>"
                              "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/></dialog>"
                              "<dialog id='networkbox_retry'><p id='networkbox_retry_message'/>"
                              "<button id='retry'/><button id='cancel'/></dialog></gui>";

struct PauseWorld {
    explicit PauseWorld(bool broadcastClient, int32_t raceType) : scope(kPauseGui)
    {
        if (broadcastClient) {
            CommandLineOptions options("game.exe -broadcastclient 1");
            scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
        }
        mode.Initialize();
        scope.application.OpenMode(&mode, nullptr);
        mode.SetRaceType(raceType);
        mode.SetBroadcastId(1268654400000LL);
        player = new PausedRacer(&mode);
        mode.SetPlayerAvatar(player);
        mode.ChangeToPaused();
        paused = dynamic_cast<KeepingPaused*>(mode.GetTopState());
    }
    ~PauseWorld()
    {
        mode.RemoveAvatars();
        scope.application.CloseMode(&mode);
    }
    void Click(const char* id)
    {
        GuiDialog* dialog = nullptr;
        for (GuiDialog* open : paused->GetDialogStack()->GetOpenDialogs())
            if (open != nullptr && open->FindElementById(String(id), false) != nullptr)
                dialog = open;
        ASSERT_NE(dialog, nullptr) << id;
        paused->OnGuiEvent(dialog->FindElementById(String(id), false));
    }
    void Answer(const std::string& lines) { LiveAnswerTestSupport::AnswerLastBatch(mode, paused, lines); }
    bool IsOpen(const char* dialog)
    {
        return paused->GetDialogStack()->FindDialog(String(dialog)) != nullptr;
    }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    PausingMode mode;
    PausedRacer* player = nullptr;
    KeepingPaused* paused = nullptr;
};

TEST(StateRaceLivePaused, ABroadcastRunLeftFromThePauseEndsItsBroadcastBeforeItGoes)
{
    PauseWorld world(true, 2);
    ASSERT_NE(world.paused, nullptr);
    world.Click("game");
    ASSERT_EQ(world.paused->sent.size(), 1u);
    CommandBatch* batch = world.paused->sent[0].get();
    ASSERT_EQ(batch->GetCount(), 2);
    EXPECT_EQ(batch->GetCommand(0)->GetName(), "tvconnectiondata");
    EXPECT_EQ(batch->GetCommand(1)->GetName(), "tvconnectionstop");
    // A run still racing is left stopped (2), in a block of no frames.
    std::vector<uint8_t> bytes;
    batch->GetCommand(0)->GetRequestData(bytes);
    const std::string request(bytes.begin(), bytes.end());
    EXPECT_NE(request.find("actions=2"), std::string::npos) << request;
    EXPECT_NE(request.find("duration=0"), std::string::npos) << request;
    EXPECT_EQ(world.mode.startMenus, 0) << "waits for the server";
    // Nothing else leaves while the end is on its way.
    world.Click("restart");
    world.paused->OnResume();
    EXPECT_EQ(world.paused->sent.size(), 1u);
    EXPECT_EQ(world.mode.restarts, 0);
    EXPECT_FALSE(world.paused->IsResuming());

    world.Answer("tvconnectiondata;0\ntvconnectionstop;0\n");
    EXPECT_EQ(world.mode.startMenus, 1);
    EXPECT_TRUE(world.paused->GetPendingAction().IsEmpty());
}

TEST(StateRaceLivePaused, ARefusedBroadcastEndShowsTheErrorAndRetryingSendsItAgain)
{
    PauseWorld world(true, 2);
    ASSERT_NE(world.paused, nullptr);
    world.Click("restart");
    ASSERT_EQ(world.paused->sent.size(), 1u);
    // The server took the block but not the stop: the run does not leave.
    world.Answer("tvconnectiondata;0\ntvconnectionstop;5\n");
    EXPECT_EQ(world.mode.restarts, 0);
    EXPECT_EQ(world.paused->GetPendingAction(), String("restart"));

    // Sent again, the transfer gives up: the retry box, whose "retry" sends
    // the end once more; the answer then restarts.
    ASSERT_TRUE(world.paused->SendBroadcastEnd(world.player));
    world.paused->sent.back()->SetStatus(CommandBatch::GaveUp);
    SessionEvent gaveUp(world.paused->sent.back().get(), &world.mode, world.paused);
    world.mode.HandleEvent(&gaveUp);
    EXPECT_TRUE(world.IsOpen("networkbox_retry"));
    EXPECT_EQ(world.mode.restarts, 0);
    world.Click("retry");
    ASSERT_EQ(world.paused->sent.size(), 3u);
    world.Answer("tvconnectiondata;0\ntvconnectionstop;0\n");
    EXPECT_EQ(world.mode.restarts, 1);
}

// Which box a broadcast end that did not go through opens, and what it says:
// a refusal names the server's message, and code 13 (the server game is gone)
// makes the next run ask for a new game.
TEST(StateRaceLivePaused, AnEndThatDidNotGoThroughShowsItsBoxAndCode13DropsTheServerGame)
{
    struct Case {
        const char* answer; // empty: the transfer gave up
        const char* box;
        const wchar_t* message;
        int32_t serverGame;
    };
    const std::vector<Case> cases = {
        {"tvconnectiondata;0\ntvconnectionstop;13;the game is over\n", "networkbox", L"the game is over", 0},
        {"tvconnectiondata;0\ntvconnectionstop;5;not now\n", "networkbox", L"not now", 77},
        {"tvconnectiondata;7;no block\ntvconnectionstop;0\n", "networkbox", L"no block", 77},
        {"", "networkbox_retry", nullptr, 77},
    };
    for (const Case& c : cases) {
        PauseWorld world(true, 2);
        ASSERT_NE(world.paused, nullptr);
        world.mode.SetServerGame(77, 600.0);
        world.Click("restart");
        ASSERT_EQ(world.paused->sent.size(), 1u);
        if (*c.answer != '\0') {
            world.Answer(c.answer);
        } else {
            world.paused->sent.back()->SetStatus(CommandBatch::GaveUp);
            SessionEvent gaveUp(world.paused->sent.back().get(), &world.mode, world.paused);
            world.mode.HandleEvent(&gaveUp);
        }
        EXPECT_EQ(world.mode.restarts, 0) << c.answer;
        GuiDialog* main = world.paused->GetMainDialog();
        ASSERT_NE(main, nullptr) << c.answer;
        EXPECT_EQ(main->GetId(), String(c.box)) << c.answer;
        if (c.message != nullptr) {
            auto* text = dynamic_cast<GuiText*>(main->FindElementById(String("networkbox_message"), false));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->GetText(), c.message) << c.answer;
        }
        EXPECT_EQ(world.mode.GetServerGameId(), c.serverGame) << c.answer;
    }
}

// A run that broadcasts nothing leaves at once.
TEST(StateRaceLivePaused, ARunWithoutBroadcastLeavesAtOnce)
{
    struct Case {
        bool broadcastClient;
        int32_t raceType;
    };
    for (const Case& c : {Case{false, 2}, Case{true, 0}}) {
        PauseWorld world(c.broadcastClient, c.raceType);
        ASSERT_NE(world.paused, nullptr);
        EXPECT_EQ(world.mode.hud->shown, std::vector<bool>{true}) << "the starts left show with the pause";
        world.mode.ChangeToPaused();
        world.paused = dynamic_cast<KeepingPaused*>(world.mode.GetTopState());
        ASSERT_NE(world.paused, nullptr);
        EXPECT_EQ(world.mode.hud->shown, (std::vector<bool>{true, false, true}));
        world.Click("game");
        EXPECT_TRUE(world.paused->sent.empty()) << c.broadcastClient << " " << c.raceType;
        EXPECT_EQ(world.mode.startMenus, 1) << c.broadcastClient << " " << c.raceType;
    }
}

// The pause screen opens on the newest state (index = count); back steps to
// the snapshots, forward no further than the newest; a run that has ended
// skips nowhere.
TEST(StateRaceLivePaused, TheSkipButtonsFollowTheSnapshotShownAndAnEndedRun)
{
    struct Case {
        int32_t index;
        int32_t count;
        bool over;
        bool backOff;
        bool forwardOff;
    };
    const Case cases[] = {
        {5, 5, false, false, true}, // just paused
        {4, 5, false, false, true}, // the newest snapshot
        {2, 5, false, false, false},
        {0, 5, false, true, false}, // the first
        {0, 0, false, true, true},  // no snapshot yet
        {1, 1, false, false, true},
        {2, 5, true, true, true},   // a racer's run ended
    };
    for (const Case& c : cases) {
        const StateRaceLivePaused::SkipButtons buttons =
            StateRaceLivePaused::GetSkipButtons(c.index, c.count, c.over);
        EXPECT_EQ(buttons.backOff, c.backOff) << c.index << "/" << c.count << " " << c.over;
        EXPECT_EQ(buttons.forwardOff, c.forwardOff) << c.index << "/" << c.count << " " << c.over;
    }
}

} // namespace StateRaceLivePausedTestLocal
