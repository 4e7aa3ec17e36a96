// The database game server's queue of runs waiting for their validation, as
// the validators are handed its runs and judge them.
#include "net/GameServerFixture.h"
#include "net/commands/ValidationCommands.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace GameServerValidationTestLocal {

using namespace Ro3;
using namespace Ro3Test;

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

// Four runs of one race (credits 11-14, fastest first, 13 and 12 tied on
// time) and one of another race; two validators, each on a session of his
// own, and the clock file that lets their time for a run pass.
struct ValidatorDesk {
    ValidatorDesk()
        : database(R"({"accounts": [{"nick": "judge", "password": "fair", "roles": ["validator"]},
  {"nick": "clerk", "password": "exact", "roles": ["validator"]}],
  "runs": [{"credit": 14, "nick": "dan", "track": 6, "weather": 1, "time": 64000, "data": "RA=="},
           {"credit": 12, "nick": "bea", "track": 6, "weather": 1, "time": 62000, "data": "Qg=="},
           {"credit": 11, "nick": "al", "track": 6, "weather": 1, "time": 61000, "data": "QQ=="},
           {"credit": 13, "nick": "cy", "track": 6, "weather": 1, "time": 62000, "data": "Qw=="},
           {"credit": 21, "nick": "al", "track": 7, "weather": 1, "time": 50000, "data": "Rg=="}]})")
    {
        MoveClock(0);
        started = database.Start(peer, {"--clock-file", database.folder.Path() + "clock"});
        judge = std::make_unique<ServerSetup>(peer.GetPort(), L"judge", "fair");
        clerk = std::make_unique<ServerSetup>(peer.GetPort(), L"clerk", "exact");
    }
    // The server's clock runs this many seconds ahead of the real one.
    void MoveClock(int seconds) { std::ofstream(database.folder.Path() + "clock") << seconds; }
    std::string Page(ServerSetup& validator, int32_t first, int32_t last = 10000, int32_t quantity = 1)
    {
        SetNetworkHost(&validator.host);
        return GameServerValidationTestLocal::Page(validator, first, last, quantity);
    }
    // True when the verdict (a level, below 0 to drop the run) was taken.
    bool Judge(ServerSetup& validator, const wchar_t* nick, int32_t credit, int32_t level)
    {
        SetNetworkHost(&validator.host);
        return validator.Send(new CommandSetCheckedGame(6, 1, nick, level, credit, level < 0 ? L"bad" : L"game ok"));
    }

    GameDatabase database;
    PeerProcess peer;
    bool started = false;
    std::unique_ptr<ServerSetup> judge, clerk;
};

// A validator is handed one run at a time, in the server's order from the
// position he asks from on: asking from before the run he holds hands it
// back, never an earlier run; asking past it gives it back to the others
// and hands him the first run from there that no other validator holds. A
// run past the last position asked for is not handed. The answer says the
// run's position.
TEST(GameServerValidation, AValidatorOnlyGoesLaterAndIsNeverHandedARunAnotherHolds)
{
    ValidatorDesk desk;
    ASSERT_TRUE(desk.started) << desk.peer.GetError();
    struct Case {
        bool judge;
        int32_t first, last, quantity;
        const char* page;
    };
    const Case cases[] = {
        {true, 0, 10000, 10, "11@1"},
        {true, 1, 1, 1, "11@1"},
        {true, 0, 10000, 0, ""},
        {true, 2, 2, 1, "12@2"},
        {true, 0, 10000, 1, "12@2"},
        {true, 3, 3, 1, "13@3"},
        {false, 0, 10000, 1, "11@1"},
        {false, 3, 10000, 1, "14@4"},
        {true, 5, 10000, 1, ""},
        {true, 0, 10000, 1, "11@1"},
        {false, 0, 3, 1, ""},
        {false, 0, 10000, 1, "14@4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desk.Page(c.judge ? *desk.judge : *desk.clerk, c.first, c.last, c.quantity), c.page)
            << (c.judge ? "judge " : "clerk ") << c.first << ".." << c.last << " x" << c.quantity;
    // Once judged, the next one in the server's order.
    ASSERT_TRUE(desk.Judge(*desk.judge, L"al", 11, 2));
    EXPECT_EQ("12@2", desk.Page(*desk.judge, 0));
    ASSERT_TRUE(desk.Judge(*desk.judge, L"bea", 12, 2));
    EXPECT_EQ("13@3", desk.Page(*desk.judge, 0));
}

// The checker that cannot pass a run skips it and asks from the next ranking
// position: however long after, it gets the next run, and the run it skipped
// goes to the other validators at once.
TEST(GameServerValidation, AValidatorAskingPastHisRunGivesItUpAndIsHandedTheNextOne)
{
    ValidatorDesk desk;
    ASSERT_TRUE(desk.started) << desk.peer.GetError();
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 0));
    EXPECT_EQ("12@2", desk.Page(*desk.judge, 2));
    EXPECT_EQ("11@1", desk.Page(*desk.clerk, 0)) << "the skipped run";
    EXPECT_EQ("12@2", desk.Page(*desk.judge, 2));
    desk.MoveClock(121);
    EXPECT_EQ("13@3", desk.Page(*desk.judge, 3));
    desk.MoveClock(600);
    EXPECT_EQ("14@4", desk.Page(*desk.judge, 4));
    // Having judged it, he asks from the position past it and gets the next free one.
    ASSERT_TRUE(desk.Judge(*desk.judge, L"dan", 14, 2));
    EXPECT_EQ("", desk.Page(*desk.judge, 5));
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 1)) << "the clerk's time for it is up";
}

// Once a validator's time for a run is up and it went to another, only the
// other one may judge it: the first one's verdict is refused, whenever it
// comes.
TEST(GameServerValidation, AVerdictOnARunHandedToAnotherSinceIsRefused)
{
    ValidatorDesk desk;
    ASSERT_TRUE(desk.started) << desk.peer.GetError();
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 0));
    desk.MoveClock(150);
    EXPECT_EQ("11@1", desk.Page(*desk.clerk, 0));
    EXPECT_FALSE(desk.Judge(*desk.judge, L"al", 11, -1));
    ASSERT_TRUE(desk.Judge(*desk.clerk, L"al", 11, 2));
    // Kept at its place: the next run is the second.
    EXPECT_EQ("12@2", desk.Page(*desk.clerk, 0));
}

// Asking again hands a validator the same run until he judges it or his
// time for it is up (asking does not lengthen it); meanwhile the other
// validators get the other runs, and a verdict on a run not handed to him is
// refused, so he cannot drop a faster run he was never handed.
TEST(GameServerValidation, AValidatorJudgesOnlyTheRunHandedToHimWhichStaysHisForItsTime)
{
    ValidatorDesk desk;
    ASSERT_TRUE(desk.started) << desk.peer.GetError();
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 0));
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 0));
    EXPECT_EQ("12@2", desk.Page(*desk.clerk, 0)) << "the other validator gets the other runs";
    EXPECT_FALSE(desk.Judge(*desk.judge, L"cy", 13, -1));
    EXPECT_FALSE(desk.Judge(*desk.judge, L"bea", 12, -1)) << "the clerk's run";
    ASSERT_TRUE(desk.Judge(*desk.clerk, L"bea", 12, 2));
    EXPECT_EQ("13@3", desk.Page(*desk.clerk, 0));
    desk.MoveClock(60);
    EXPECT_EQ("11@1", desk.Page(*desk.judge, 0));
    // 150 s after 11 was handed to the judge his time is up, although he asked again at 60 s.
    desk.MoveClock(150);
    ASSERT_TRUE(desk.Judge(*desk.clerk, L"cy", 13, 2));
    EXPECT_EQ("11@1", desk.Page(*desk.clerk, 0));
    EXPECT_EQ("14@4", desk.Page(*desk.judge, 0));
    ASSERT_TRUE(desk.Judge(*desk.clerk, L"al", 11, -1));
    EXPECT_EQ("", desk.Page(*desk.clerk, 0)) << "14 is the judge's";
    // Only 11 was dropped: the judge's verdicts on 12 and 13 were not taken.
    desk.MoveClock(300);
    EXPECT_EQ("14@3", desk.Page(*desk.clerk, 0));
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
    EXPECT_EQ("12@1", page(L"clerk", "exact"));
    // Whether he would keep his run or drop it.
    for (const int32_t level : {2, -1}) {
        {
            ServerSetup judge(peer.GetPort(), L"judge", "fair");
            auto* verdict = new CommandSetCheckedGame(6, 1, L"judge", level, 12, L"mine is fine");
            EXPECT_FALSE(judge.Send(verdict)) << level;
            EXPECT_EQ(1, verdict->GetErrorCode()) << level;
        }
        EXPECT_EQ("12@1", page(L"clerk", "exact")) << level;
    }
    // The clerk judges it as any other run.
    {
        ServerSetup clerk(peer.GetPort(), L"clerk", "exact");
        ASSERT_TRUE(clerk.Send(new CommandSetCheckedGame(6, 1, L"judge", 2, 12, L"game ok")));
    }
    // Run 11 is the judge's, handed to him first.
    EXPECT_EQ("", page(L"clerk", "exact"));
}

} // namespace GameServerValidationTestLocal
