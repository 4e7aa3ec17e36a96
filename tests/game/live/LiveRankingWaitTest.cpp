// The first to finish a match waits on his result for the other's run: the
// ranking is asked for again every 2 s until it holds another player's run.
#include "game/live/LiveRankingWait.h"

#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/ProtocolCommand.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LiveRankingWaitTestLocal {

using namespace Ro3;

Array<Ptr<GhostRankInfo>> Rows(const std::vector<std::wstring>& nicks)
{
    Array<Ptr<GhostRankInfo>> rows;
    int32_t rank = 0;
    for (const std::wstring& nick : nicks) {
        ++rank;
        rows.Append(Ptr<GhostRankInfo>(new GhostRankInfo(rank, nick, 60000 + rank, 0.0f, String(), 0)));
    }
    return rows;
}

std::string RequestOf(const CommandBatch& batch)
{
    std::vector<uint8_t> bytes;
    batch.GetCommand(0)->GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

void Parse(CommandBatch& batch, const std::string& text)
{
    batch.ParseResponse(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

TEST(LiveRankingWait, OnlyAMatchOrPrivateTournamentWhoseRowsLackTheOthersWaits)
{
    struct Case {
        int32_t raceType;
        std::vector<std::wstring> shown;
        bool waits;
    };
    const Case cases[] = {
        {1, {L"ann"}, true},           // friend or quick match, ann alone
        {1, {}, true},                 // nothing ranked yet
        {8, {L"ann"}, true},           // private tournament
        {1, {L"ann", L"bob"}, false},  // the other's run is in
        {8, {L"bob", L"ann"}, false},
        {2, {L"ann"}, false},          // qualifying: no one to wait for
        {3, {L"ann"}, false},
        {0, {L"ann"}, false},
    };
    for (const Case& c : cases) {
        LiveRankingWait wait;
        wait.Start(c.raceType, 1000001, Rows(c.shown), L"ann");
        EXPECT_EQ(wait.IsWaiting(), c.waits) << c.raceType << " " << c.shown.size();
        std::unique_ptr<CommandBatch> ask = wait.Update(2.0, nullptr);
        EXPECT_EQ(ask != nullptr, c.waits) << c.raceType;
    }
}

// The first to finish a friend match sees himself alone; 2 s later the result
// asks for the match's ranking, and again 2 s after each answer that still
// lacks the other, until bob's run is in.
TEST(LiveRankingWait, TheMatchsRankingIsAskedEveryTwoSecondsUntilTheOthersRunIsIn)
{
    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LiveRankingWait wait;
    wait.Start(1, 1000001, Rows({L"ann"}), L"ann");
    EXPECT_EQ(wait.Update(1.9, nullptr), nullptr);
    std::unique_ptr<CommandBatch> first = wait.Update(0.2, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetCount(), 1);
    EXPECT_NE(RequestOf(*first).find("command=getranking"), std::string::npos) << RequestOf(*first);
    EXPECT_NE(RequestOf(*first).find("tournamentid=1000001"), std::string::npos) << RequestOf(*first);
    // Never a second ask before the first one's answer.
    EXPECT_EQ(wait.Update(10.0, nullptr), nullptr);

    Parse(*first, "getranking;0;((1,ann,24950,0,gold))\n");
    EXPECT_TRUE(wait.HandleAnswer(first.get(), 0));
    EXPECT_TRUE(wait.IsWaiting());
    EXPECT_EQ(wait.Update(1.0, nullptr), nullptr);
    std::unique_ptr<CommandBatch> second = wait.Update(1.0, nullptr);
    ASSERT_NE(second, nullptr);
    // A lost answer keeps the rows shown and asks again later.
    EXPECT_FALSE(wait.HandleAnswer(second.get(), 5));
    ASSERT_EQ(wait.GetRows().GetQuantity(), 1);
    std::unique_ptr<CommandBatch> third = wait.Update(2.0, nullptr);
    ASSERT_NE(third, nullptr);

    Parse(*third, "getranking;0;((1,ann,24950,0,gold),(2,bob,28336,0,gold))\n");
    EXPECT_TRUE(wait.HandleAnswer(third.get(), 0));
    ASSERT_TRUE(wait.HasRows());
    ASSERT_EQ(wait.GetRows().GetQuantity(), 2);
    EXPECT_EQ(wait.GetRows()[1]->GetPlayerName(), L"bob");
    EXPECT_EQ(wait.GetRows()[1]->GetTime(), 28336);
    EXPECT_FALSE(wait.IsWaiting());
    EXPECT_EQ(wait.Update(60.0, nullptr), nullptr) << "nothing more to wait for";
}

// A private tournament's result asks for the tournament, whose list ranks its runs.
TEST(LiveRankingWait, APrivateTournamentAsksForTheTournamentAndTakesItsList)
{
    LogCapture quiet;
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LiveRankingWait wait;
    wait.Start(8, 21, Rows({L"bob"}), L"bob");
    std::unique_ptr<CommandBatch> ask = wait.Update(2.0, nullptr);
    ASSERT_NE(ask, nullptr);
    EXPECT_NE(RequestOf(*ask).find("command=getprivatetournament"), std::string::npos) << RequestOf(*ask);
    EXPECT_NE(RequestOf(*ask).find("privatetournamentid=21"), std::string::npos) << RequestOf(*ask);
    Parse(*ask, "getprivatetournament;0;Demo Club;Sunday run;1;3;600;((1,ann,24950,0,gold),(2,bob,28336,0,gold));((1,2))\n");
    ASSERT_TRUE(wait.HandleAnswer(ask.get(), 0));
    ASSERT_EQ(wait.GetRows().GetQuantity(), 2);
    EXPECT_EQ(wait.GetRows()[0]->GetPlayerName(), L"ann");
    EXPECT_EQ(wait.GetNeighbours().GetQuantity(), 2);
    EXPECT_FALSE(wait.IsWaiting());
}

// Another batch's answer is none of the wait's business.
TEST(LiveRankingWait, AnotherBatchsAnswerIsNotTaken)
{
    LiveRankingWait wait;
    wait.Start(1, 7, Rows({L"ann"}), L"ann");
    std::unique_ptr<CommandBatch> ask = wait.Update(2.0, nullptr);
    ASSERT_NE(ask, nullptr);
    CommandBatch other;
    other.Add(new ProtocolCommand(nullptr, String("leavematch")));
    EXPECT_FALSE(wait.HandleAnswer(&other, 0));
    EXPECT_EQ(wait.Update(5.0, nullptr), nullptr) << "the own ask is still out";
}

} // namespace LiveRankingWaitTestLocal
