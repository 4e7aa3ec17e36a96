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

} // namespace GameServerValidationTestLocal
