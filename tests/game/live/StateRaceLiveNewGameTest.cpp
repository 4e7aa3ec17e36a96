// The online race's new game of a broadcast client: once the server granted
// the game, the broadcast start goes out, and only a start the server took
// leads to the start house; a refusal shows the server's own message (a
// private tournament goes to its ranking instead).
#include "game/live/StateRaceLiveNewGame.h"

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
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace StateRaceLiveNewGameTestLocal {

using namespace Ro3;

// The new game with its broadcast batches kept instead of sent.
class KeepingNewGame : public StateRaceLiveNewGame {
public:
    void StartBroadcast() { SendBroadcastStart(); }
    std::vector<std::unique_ptr<CommandBatch>> sent;

protected:
    bool SendBatch(CommandBatch* batch) override
    {
        sent.emplace_back(batch);
        return true;
    }
};

class NewGameMode : public RaceLiveMode {
public:
    StateMachineState* CreateStateNewGame() override { return new KeepingNewGame(); }
    void ChangeToStarting() override { ++starts; }
    void ChangeToFinishPt() override { ++rankings; }
    int starts = 0;
    int rankings = 0;
};

const char* const kNewGameGui =
    "<gui><dialog id='monolog'><p id='monolog_message'/></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/></dialog>"
    "<dialog id='networkbox_retry'><p id='networkbox_retry_message'/><button id='retry'/></dialog></gui>";

struct NewGameWorld {
    explicit NewGameWorld(int32_t raceType) : scope(kNewGameGui)
    {
        CommandLineOptions options("game.exe -broadcastclient 1");
        scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
        mode.Initialize();
        scope.application.OpenMode(&mode, nullptr);
        mode.SetRaceType(raceType);
        mode.ChangeToNewGame();
        mode.SetServerGame(77, 600.0);
        state = dynamic_cast<KeepingNewGame*>(mode.GetTopState());
        if (state != nullptr)
            state->StartBroadcast();
    }
    ~NewGameWorld() { scope.application.CloseMode(&mode); }
    void Answer(const std::string& lines) { LiveAnswerTestSupport::AnswerLastBatch(mode, state, lines); }
    std::string Main() const { return LiveAnswerTestSupport::MainDialogId(state); }
    std::wstring Message() const { return LiveAnswerTestSupport::NetworkBoxMessage(state); }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    NewGameMode mode;
    KeepingNewGame* state = nullptr;
};

TEST(StateRaceLiveNewGame, AStartTheServerTookLeadsToTheStartHouse)
{
    NewGameWorld world(2);
    ASSERT_NE(world.state, nullptr);
    ASSERT_EQ(world.state->sent.size(), 1u);
    EXPECT_EQ(world.state->sent[0]->GetCommand(0)->GetName(), "tvconnectionstart");
    EXPECT_TRUE(world.state->IsBroadcastStartPending());
    world.Answer("tvconnectionstart;0\n");
    EXPECT_EQ(world.mode.starts, 1);
    EXPECT_FALSE(world.state->IsBroadcastStartPending());
}

TEST(StateRaceLiveNewGame, ARefusedStartShowsTheServersMessageOrThePrivateTournamentsRanking)
{
    struct Case {
        int32_t raceType;
        const char* answer;
        const char* box; // empty: no box, the ranking instead
        const wchar_t* message;
        int32_t serverGame;
        int rankings;
    };
    const std::vector<Case> cases = {
        {2, "tvconnectionstart;13;no such game\n", "networkbox", L"no such game", 0, 0},
        {2, "tvconnectionstart;9;busy\n", "networkbox", L"busy", 77, 0},
        {8, "tvconnectionstart;9;busy\n", "", nullptr, 77, 1},
    };
    for (const Case& c : cases) {
        NewGameWorld world(c.raceType);
        ASSERT_NE(world.state, nullptr);
        world.Answer(c.answer);
        EXPECT_EQ(world.mode.starts, 0) << c.answer;
        EXPECT_EQ(world.mode.rankings, c.rankings) << c.raceType << " " << c.answer;
        if (*c.box != '\0') {
            EXPECT_EQ(world.Main(), c.box) << c.answer;
            EXPECT_EQ(world.Message(), c.message) << c.answer;
        }
        EXPECT_EQ(world.mode.GetServerGameId(), c.serverGame) << c.answer;
    }
}

} // namespace StateRaceLiveNewGameTestLocal
