// An online match at state level against a fake match server: the lobby and
// the ready state send their commands, the server answers each batch command
// by command (or refuses one) and pushes the match's end; the match senders
// pop, wait or end in the bad-connection box as the server decides.
#include "race/menus/MatchStates.h"

#include "net/protocol/PushEvents.h"
#include "race/menus/RaceMatchRecord.h"
#include "race/menus/RaceMenusTestSupport.h"
#include "race/menus/StateReady.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace MatchStatesTestLocal {

using namespace Ro3;
using namespace Ro3RaceMenusTest;

// The match server of a test: it answers every batch the game has sent since
// its last answer, each command with "0" or the error the test set for its
// name, and pushes the match's end.
class FakeMatchServer {
public:
    explicit FakeMatchServer(MenuRace& race) : mRace(race) {}

    void Refuse(const std::string& command, const std::string& error) { mErrors[command] = error; }

    // The names of the commands answered, in order; empty when nothing waited.
    std::string AnswerSent()
    {
        std::string answered;
        auto& sent = mRace.scope.protocol->sent;
        while (mAnswered < sent.size()) {
            CommandBatch* batch = sent[mAnswered++].get();
            std::string text;
            StateMachineState* owner = nullptr;
            for (int32_t i = 0; i < batch->GetCount(); ++i) {
                ProtocolCommand* command = batch->GetCommand(i);
                const std::string name = command->GetName().GetText();
                owner = command->GetOwner();
                auto error = mErrors.find(name);
                text += name + (error != mErrors.end() ? ";7;" + error->second : ";0") + "\n";
                answered += (answered.empty() ? "" : " ") + name;
            }
            batch->ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
            SessionEvent event(batch, &mRace.mode, owner);
            mRace.mode.HandleEvent(&event);
        }
        return answered;
    }

    bool PushMatchFinished()
    {
        auto finished = Ro3ModeStatesTest::MakePush<PushEventMatchFinished>({{"matchid", L"77"}});
        return mRace.mode.HandleEvent(finished.get());
    }

private:
    MenuRace& mRace;
    std::map<std::string, std::string> mErrors;
    size_t mAnswered = 0;
};

struct Match : MenuRace {
    Match()
    {
        mode.SetOnlineRace(true);
        record = new RaceMatchRecord();
        record->timeoutMilliseconds = 30000;
        record->arrivalTime = 0.0;
        for (int32_t id : {0, 1})
            record->SetPlayer(id, RaceMatchRecord::Player{id, 0, false});
        mode.SetMatchRecord(record.Get());
        scope.application.time = 1.0;
    }
    // The value the first command of the last batch sent under that key.
    std::string SentValue(const char* key)
    {
        std::vector<uint8_t> bytes;
        scope.protocol->sent.back()->GetCommand(0)->GetRequestData(bytes);
        const std::string request = "&" + std::string(bytes.begin(), bytes.end());
        const size_t at = request.find("&" + std::string(key) + "=");
        if (at == std::string::npos)
            return "(none)";
        const size_t from = at + std::string(key).size() + 2;
        return request.substr(from, request.find('&', from) - from);
    }
    Ptr<RaceMatchRecord> record;
    FakeMatchServer server{*this};
};

TEST(MatchStates, ReadyInTheLobbyWaitsForTheServerThenTheLobbyWaitsForTheStart)
{
    LogCapture quiet;
    Match match;
    match.Open(match.mode.GetStateLobby());
    ASSERT_TRUE(match.Click("ready"));
    EXPECT_EQ(match.Top(), "Ro3::Race.StateReadyMatch");
    EXPECT_EQ(match.MainDialog(), "networkbox");
    // The engine sends empty match settings.
    EXPECT_EQ(match.SentValue("matchsettings"), "");
    EXPECT_EQ(match.server.AnswerSent(), "ready");
    EXPECT_EQ(match.Top(), "Ro3::Race.StateLobby");
    EXPECT_EQ(match.MainDialog(), "race_lobby_info");
    // Nothing more is sent until the match starts.
    EXPECT_EQ(match.server.AnswerSent(), "");
}

TEST(MatchStates, AReadyTheServerRefusesShowsItsErrorAndOkayReturnsToTheLobby)
{
    LogCapture quiet;
    Match match;
    match.server.Refuse("ready", "ERROR_MATCHNOTFOUND");
    match.Open(match.mode.GetStateLobby());
    ASSERT_TRUE(match.Click("ready"));
    EXPECT_EQ(match.server.AnswerSent(), "ready");
    EXPECT_EQ(match.Top(), "Ro3::Race.StateReadyMatch");
    EXPECT_EQ(match.MainDialog(), "networkbox");
    ASSERT_TRUE(match.Click("okay"));
    EXPECT_EQ(match.Top(), "Ro3::Race.StateLobby");
    EXPECT_EQ(match.mode.menuOpened, 0);
}

TEST(MatchStates, EscapeBeforeTheStartTogglesTheGiveUpBoxOfAnOnlineRace)
{
    LogCapture quiet;
    Match match;
    match.Open(match.mode.GetStateReady());
    ASSERT_EQ(match.Top(), "Ro3::Race.StateReady");
    EXPECT_TRUE(match.Key(16, 0));
    EXPECT_NE(match.Element("giveup", "race_giveup"), nullptr);
    EXPECT_TRUE(match.Key(16, 0));
    EXPECT_EQ(match.Element("giveup", "race_giveup"), nullptr);
    EXPECT_TRUE(match.Key(16, 0));
    ASSERT_TRUE(match.Click("resume", "race_giveup"));
    EXPECT_EQ(match.Element("giveup", "race_giveup"), nullptr);
    EXPECT_EQ(match.Top(), "Ro3::Race.StateReady");
}

TEST(MatchStates, EscapeBeforeTheStartOfAnOfflineRaceGoesBackToTheStartMenu)
{
    LogCapture quiet;
    MenuRace race;
    race.Open(race.mode.GetStateReady());
    EXPECT_TRUE(race.Key(16, 0));
    // The start menu, with its ghost menu pushed over it at once.
    EXPECT_EQ(race.Top(), "Ro3::Race.StateGhostStartMenu");
    EXPECT_TRUE(race.scope.protocol->sent.empty());
}

TEST(MatchStates, AnAnsweredSurrenderWaitsUntilTheServerEndsTheMatch)
{
    LogCapture quiet;
    Match match;
    match.Open(match.mode.GetStateReady());
    match.Key(16, 0);
    ASSERT_TRUE(match.Click("giveup", "race_giveup"));
    EXPECT_EQ(match.Top(), "Ro3::Race.StateSurrenderMatch");
    // The engine has no game event stream to send, and says so.
    EXPECT_TRUE(quiet.Contains("game event stream is empty"));
    EXPECT_EQ(match.SentValue("gameeventstream"), "");
    EXPECT_EQ(match.server.AnswerSent(), "surrendermatch");
    EXPECT_EQ(match.Top(), "Ro3::Race.StateSurrenderMatch");
    EXPECT_EQ(match.MainDialog(), "networkbox");
    EXPECT_TRUE(match.server.PushMatchFinished());
    EXPECT_EQ(match.Top(), "Ro3::Race.StateFinished");
}

TEST(MatchStates, ARefusedSurrenderEndsInTheResultAndACancelledOneInTheBoxFirst)
{
    LogCapture quiet;
    {
        Match match;
        match.server.Refuse("surrendermatch", "ERROR_MATCHNOTFOUND");
        match.Open(match.mode.GetStateReady());
        match.mode.PushSurrenderMatch();
        EXPECT_EQ(match.server.AnswerSent(), "surrendermatch");
        ASSERT_TRUE(match.Click("okay"));
        EXPECT_EQ(match.Top(), "Ro3::Race.StateFinished");
    }
    {
        Match match;
        match.Open(match.mode.GetStateReady());
        match.mode.PushSurrenderMatch();
        ASSERT_TRUE(match.Click("cancel"));
        EXPECT_EQ(match.Top(), "Ro3::Race.StateBadConnection");
        EXPECT_EQ(match.MainDialog(), "messagebox");
        ASSERT_TRUE(match.Click("okay"));
        EXPECT_EQ(match.Top(), "Ro3::Race.StateFinished");
        EXPECT_EQ(match.mode.menuOpened, 0);
    }
}

TEST(MatchStates, ASentMatchWaitsForTheMatchesEnd)
{
    LogCapture quiet;
    Match match;
    match.Open(match.mode.GetStateLobby());
    match.mode.ChangeToSendMatch();
    EXPECT_EQ(match.SentValue("matchdata"), "");
    EXPECT_EQ(match.server.AnswerSent(), "sendmatch");
    EXPECT_EQ(match.Top(), "Ro3::Race.StateSendMatch");
    EXPECT_TRUE(match.server.PushMatchFinished());
    EXPECT_EQ(match.Top(), "Ro3::Race.StateFinished");
}

} // namespace MatchStatesTestLocal
