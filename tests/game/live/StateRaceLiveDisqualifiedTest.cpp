// The online race's disqualification of a broadcast client: the broadcast
// ends behind the network box, and only an end the server took shows the
// disqualification; one it refused shows the server's own message.
#include "game/live/StateRaceLiveDisqualified.h"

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

namespace StateRaceLiveDisqualifiedTestLocal {

using namespace Ro3;

// The disqualification with its batches kept instead of sent.
class KeepingDisqualified : public StateRaceLiveDisqualified {
public:
    bool SendBatch(CommandBatch* batch) override
    {
        sent.emplace_back(batch);
        return true;
    }
    std::vector<std::unique_ptr<CommandBatch>> sent;
};

class DisqualifyingMode : public RaceLiveMode {
public:
    StateMachineState* CreateStateDisqualified() override { return new KeepingDisqualified(); }
};

const char* const kDisqualifiedGui =
    "<gui><dialog id='race_disqualified'><button id='replay'/><button id='restart'/></dialog>"
    "<dialog id='networkbox'><p id='networkbox_message'/><button id='cancel'/><button id='retry'/></dialog>"
    "<dialog id='networkbox_retry'><p id='networkbox_retry_message'/><button id='retry'/>"
    "<button id='cancel'/></dialog></gui>";

struct DisqualifiedWorld {
    DisqualifiedWorld() : scope(kDisqualifiedGui)
    {
        CommandLineOptions options("game.exe -broadcastclient 1");
        scope.application.PreStartup(nullptr, &options); // stops for want of -game, after the flags
        mode.Initialize();
        scope.application.OpenMode(&mode, nullptr);
        mode.SetRaceType(2);
        mode.SetBroadcastId(1268654400000LL);
        mode.SetServerGame(77, 600.0);
        mode.ChangeToDisqualified();
        state = dynamic_cast<KeepingDisqualified*>(mode.GetTopState());
    }
    ~DisqualifiedWorld() { scope.application.CloseMode(&mode); }
    void Answer(const std::string& lines) { LiveAnswerTestSupport::AnswerLastBatch(mode, state, lines); }
    std::string Main() const { return LiveAnswerTestSupport::MainDialogId(state); }
    std::wstring Message() const { return LiveAnswerTestSupport::NetworkBoxMessage(state); }

    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope;
    DisqualifyingMode mode;
    KeepingDisqualified* state = nullptr;
};

TEST(StateRaceLiveDisqualified, TheBroadcastEndsBeforeTheDisqualificationShows)
{
    DisqualifiedWorld world;
    ASSERT_NE(world.state, nullptr);
    ASSERT_EQ(world.state->sent.size(), 1u);
    CommandBatch* batch = world.state->sent[0].get();
    ASSERT_EQ(batch->GetCount(), 3);
    EXPECT_EQ(batch->GetCommand(2)->GetName(), "tvconnectionstop");
    EXPECT_EQ(world.Main(), "networkbox");
    world.Answer("tvconnectiondata;0\ntvconnectiondata;0\ntvconnectionstop;0\n");
    EXPECT_EQ(world.Main(), "race_disqualified");
    EXPECT_FALSE(world.state->IsBroadcastEndPending());
}

TEST(StateRaceLiveDisqualified, ARefusedEndShowsTheServersMessageAndCode13DropsTheServerGame)
{
    struct Case {
        const char* answer;
        const wchar_t* message;
        int32_t serverGame;
    };
    for (const Case& c : {Case{"tvconnectiondata;0\ntvconnectiondata;0\ntvconnectionstop;13;game over\n",
                               L"game over", 0},
                          Case{"tvconnectiondata;0\ntvconnectiondata;6;late block\ntvconnectionstop;0\n",
                               L"late block", 77}}) {
        DisqualifiedWorld world;
        ASSERT_NE(world.state, nullptr);
        world.Answer(c.answer);
        EXPECT_EQ(world.Main(), "networkbox") << c.answer;
        EXPECT_EQ(world.Message(), c.message) << c.answer;
        EXPECT_EQ(world.mode.GetServerGameId(), c.serverGame) << c.answer;
    }
}

} // namespace StateRaceLiveDisqualifiedTestLocal
