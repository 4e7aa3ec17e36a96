// The database game server's queue of runs waiting for their validation, as
// a validator pages through it.
#include "net/GameServerFixture.h"
#include "net/commands/ValidationCommands.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace GameServerValidationTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Four runs of one race (credits 11-14, fastest first, 13 and 12 tied on
// time) and one of another race, and the validator.
const char* const kQueueSeed = R"({"accounts": [{"nick": "judge", "password": "fair", "roles": ["validator"]}],
  "runs": [{"credit": 14, "nick": "dan", "track": 6, "weather": 1, "time": 64000, "data": "RA=="},
           {"credit": 12, "nick": "bea", "track": 6, "weather": 1, "time": 62000, "data": "Qg=="},
           {"credit": 11, "nick": "al", "track": 6, "weather": 1, "time": 61000, "data": "QQ=="},
           {"credit": 13, "nick": "cy", "track": 6, "weather": 1, "time": 62000, "data": "Qw=="},
           {"credit": 21, "nick": "al", "track": 7, "weather": 1, "time": 50000, "data": "Rg=="}]})";

// "credit@position" of each job the fetch brought, in order.
std::string Page(ServerSetup& judge, int32_t first, int32_t last, int32_t quantity)
{
    auto* fetch = new CommandGetUncheckedGames(1, first, last, quantity, 6, 1);
    if (!judge.Send(fetch))
        return "failed";
    std::string page;
    for (int32_t i = 0; i < fetch->GetJobs().GetQuantity(); ++i) {
        const ValidationJob* job = fetch->GetJobs()[i].Get();
        page += (page.empty() ? "" : " ") + std::to_string(job->GetCredit()) + "@" +
                std::to_string(job->GetRankingPosition());
    }
    return page;
}

TEST(GameServerValidation, AFetchListsTheUncheckedRunsBetweenTheAskedRankingPositions)
{
    GameDatabase database(kQueueSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup judge(peer.GetPort(), L"judge", "fair");

    struct Case {
        int32_t first, last, quantity;
        const char* page;
    };
    const Case before[] = {
        {0, 10000, 10, "11@1 12@2 13@3 14@4"},
        {1, 10000, 10, "11@1 12@2 13@3 14@4"},
        {3, 10000, 10, "13@3 14@4"},
        {2, 3, 10, "12@2 13@3"},
        {2, 10000, 1, "12@2"},
        {5, 10000, 10, ""},
        {0, 10000, 0, ""},
    };
    for (const Case& c : before)
        EXPECT_EQ(Page(judge, c.first, c.last, c.quantity), c.page) << c.first << ".." << c.last << " x" << c.quantity;

    // A checked run leaves the queue but keeps its place: the others keep
    // theirs, so a checker that skipped run 12 (position 2) and asks from 3
    // on is not handed it again.
    ASSERT_TRUE(judge.Send(new CommandSetCheckedGame(6, 1, L"al", 2, 11, L"game ok")));
    const Case after[] = {
        {0, 10000, 10, "12@2 13@3 14@4"},
        {3, 10000, 1, "13@3"},
        {4, 10000, 10, "14@4"},
    };
    for (const Case& c : after)
        EXPECT_EQ(Page(judge, c.first, c.last, c.quantity), c.page) << c.first << ".." << c.last << " x" << c.quantity;
}

// A validator is never handed his own runs, and his verdict on one is
// refused: another validator still finds it unchecked.
TEST(GameServerValidation, AValidatorNeitherSeesNorJudgesHisOwnRuns)
{
    GameDatabase database(R"({"accounts": [{"nick": "judge", "password": "fair", "roles": ["validator"]},
  {"nick": "clerk", "password": "exact", "roles": ["validator"]}],
  "runs": [{"credit": 11, "nick": "al", "track": 6, "weather": 1, "time": 61000, "data": "QQ=="},
           {"credit": 12, "nick": "judge", "track": 6, "weather": 1, "time": 60000, "data": "Sg=="}]})");
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    // One host at a time: the last one made is the game's.
    const auto page = [&](const wchar_t* nick, const char* password) {
        ServerSetup validator(peer.GetPort(), nick, password);
        return Page(validator, 0, 10000, 10);
    };
    EXPECT_EQ("11@2", page(L"judge", "fair"));
    EXPECT_EQ("12@1 11@2", page(L"clerk", "exact"));
    // Whether he would keep his run or drop it.
    for (const int32_t level : {2, -1}) {
        {
            ServerSetup judge(peer.GetPort(), L"judge", "fair");
            auto* verdict = new CommandSetCheckedGame(6, 1, L"judge", level, 12, L"mine is fine");
            EXPECT_FALSE(judge.Send(verdict)) << level;
            EXPECT_EQ(1, verdict->GetErrorCode()) << level;
        }
        EXPECT_EQ("12@1 11@2", page(L"clerk", "exact")) << level;
    }
    // The clerk judges it as any other run.
    {
        ServerSetup clerk(peer.GetPort(), L"clerk", "exact");
        ASSERT_TRUE(clerk.Send(new CommandSetCheckedGame(6, 1, L"judge", 2, 12, L"game ok")));
    }
    EXPECT_EQ("11@2", page(L"clerk", "exact"));
}

} // namespace GameServerValidationTestLocal
