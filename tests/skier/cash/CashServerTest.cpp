#include "core/text/TextConversion.h"
#include "net/GameServerFixture.h"
#include "net/protocol/GameProtocol.h"
#include "net/records/CashPushEvents.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashRules.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace CashServerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Two players, one of them short of money, and a validator.
const char* const kCashSeed = R"({"accounts": [{"nick": "skier", "password": "secret"},
  {"nick": "rival", "password": "other"}, {"nick": "judge", "password": "fair", "roles": ["validator"]}],
  "cash_balances": {"rival": 500}})";

// One player's session on the cash path, with the balance of the last
// update pushed to it and the acquire id of the last game offered.
struct CashPlayer {
    CashPlayer(int port, const wchar_t* nick, const char* password) : setup(port, nick, password)
    {
        auto* connection = new HTTPConnection(false, false);
        connection->SetServer("127.0.0.1", port, "/cash/server");
        connection->SetTimeouts(5000, 5000);
        setup.host.sessions[0].reset(new Session(connection));
        setup.host.protocol.reset(new GameProtocol());
        setup.host.onEvent = [this](Event* event) {
            if (event->IsDerived(CashPushEventUpdate::TYPE)) {
                auto* update = static_cast<CashPushEventUpdate*>(event);
                balance = update->GetBalance();
                newestState = update->GetMatches().empty() ? std::wstring() : update->GetMatches()[0].state;
                newestShown =
                    update->GetMatches().empty() ? std::wstring() : CashRules::ShownState(update->GetMatches()[0]);
            }
            else if (event->IsDerived(CashPushEventGameAvailable::TYPE))
                offered = static_cast<CashPushEventGameAvailable*>(event)->GetAcquireId();
            else
                setup.host.protocol->OnServerData(event, setup.ui.state);
        };
    }
    // The command's reply error code; -1 when no reply came back.
    int32_t Send(CashCommand* command)
    {
        SetNetworkHost(&setup.host);
        return setup.Send(command) ? command->GetReplyErrorCode() : -1;
    }
    ServerSetup setup;
    std::wstring balance;
    // The state of the newest match in the last update pushed.
    std::wstring newestState;
    // That match's state as the lobby shows it.
    std::wstring newestShown;
    int32_t offered = 0;
};

TEST(CashServer, StakesMoveOnlyOnceBothRunsOfAMatchAreValidated)
{
    GameDatabase database(kCashSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    CashPlayer skier(peer.GetPort(), L"skier", "secret");
    CashPlayer rival(peer.GetPort(), L"rival", "other");
    CashPlayer judge(peer.GetPort(), L"judge", "fair");

    ASSERT_EQ(0, skier.Send(new CashCmdLogin(nullptr, false, L"skier", "", "", "", "", "", "")));
    EXPECT_EQ(L"20.00", skier.balance);
    ASSERT_EQ(0, rival.Send(new CashCmdLogin(nullptr, false, L"rival", "", "", "", "", "", "")));
    EXPECT_EQ(L"5.00", rival.balance);

    // A stake above the balance is refused; a second join too.
    EXPECT_EQ(202, rival.Send(new CashCmdAcquireGame(nullptr, 2, 0, 1)));
    ASSERT_EQ(0, skier.Send(new CashCmdAcquireGame(nullptr, 1, 0, 4)));
    EXPECT_EQ(202, skier.Send(new CashCmdAcquireGame(nullptr, 1, 0, 5)));
    EXPECT_EQ(1, skier.Send(new CashCmdFinishedRace(nullptr, true, 1000, 0, "QUJD")));
    // Nobody to race yet: there is nothing to confirm.
    EXPECT_EQ(202, skier.Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, rival.Send(new CashCmdAcquireGame(nullptr, 1, 0, 2)));
    EXPECT_EQ(2, rival.offered);
    ASSERT_EQ(0, skier.Send(new CashCmdWait(nullptr)));
    EXPECT_EQ(4, skier.offered);

    auto* confirm = new CashCmdConfirmGame(nullptr);
    ASSERT_EQ(0, skier.Send(confirm));
    EXPECT_LT(0, confirm->GetHash());
    EXPECT_EQ(600, confirm->GetMaxTime());
    EXPECT_EQ(L"rival", confirm->GetOpponentNick());
    // The rival has not confirmed: no result is taken from a race not started.
    EXPECT_EQ(1, rival.Send(new CashCmdFinishedRace(nullptr, true, 1000, 0, "QUJD")));
    ASSERT_EQ(0, rival.Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, skier.Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, rival.Send(new CashCmdFinishedRace(nullptr, true, 31000, 1, "UklWQUw=")));
    EXPECT_EQ(L"20.00", skier.balance);
    EXPECT_EQ(L"5.00", rival.balance);

    // Only a validator checks; each run once, then nothing is left.
    EXPECT_EQ(-1, skier.Send(new CashCmdValGetRace(nullptr)));
    ASSERT_EQ(0, judge.Send(new CashCmdValLogin(nullptr, 18, 3)));
    for (int run = 0; run < 2; ++run) {
        auto* next = new CashCmdValGetRace(nullptr);
        ASSERT_EQ(0, judge.Send(next));
        EXPECT_TRUE(next->GetData() == L"U0tJRVI=" || next->GetData() == L"UklWQUw=");
        ASSERT_EQ(0, judge.Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
        ASSERT_EQ(0, skier.Send(new CashCmdWait(nullptr)));
        EXPECT_EQ(run == 0 ? L"20.00" : L"25.00", skier.balance);
    }
    EXPECT_EQ(1000, judge.Send(new CashCmdValGetRace(nullptr)));
    ASSERT_EQ(0, rival.Send(new CashCmdWait(nullptr)));
    EXPECT_EQ(L"0.00", rival.balance);
    // A verdict for a run nobody handed out is refused.
    EXPECT_EQ(1, judge.Send(new CashCmdValSetRace(nullptr, false, L"again")));
}

TEST(CashServer, AMatchWithoutAValidFinishedRunIsVoid)
{
    GameDatabase database(kCashSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    CashPlayer skier(peer.GetPort(), L"skier", "secret");
    CashPlayer rival(peer.GetPort(), L"rival", "other");
    CashPlayer judge(peer.GetPort(), L"judge", "fair");
    for (CashPlayer* player : {&skier, &rival})
        ASSERT_EQ(0, player->Send(new CashCmdAcquireGame(nullptr, 0, 0, 1)));
    for (CashPlayer* player : {&skier, &rival})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    // The skier gave up; the rival's run is judged invalid.
    ASSERT_EQ(0, skier.Send(new CashCmdFinishedRace(nullptr, false, 12000, 0, "QQ==")));
    ASSERT_EQ(0, rival.Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "Qg==")));
    for (int run = 0; run < 2; ++run) {
        auto* next = new CashCmdValGetRace(nullptr);
        ASSERT_EQ(0, judge.Send(next));
        const bool valid = next->GetData() == L"QQ==";
        ASSERT_EQ(0, judge.Send(new CashCmdValSetRace(nullptr, valid, valid ? L"gave up" : L"finaltime not equal")));
    }
    ASSERT_EQ(0, skier.Send(new CashCmdWait(nullptr)));
    ASSERT_EQ(0, rival.Send(new CashCmdWait(nullptr)));
    EXPECT_EQ(L"20.00", skier.balance);
    EXPECT_EQ(L"5.00", rival.balance);
}

// The answer to a run says who gave up: the player who sent his run
// unfinished is not told his run is in, the other is told his opponent gave
// up; and once the second run is in both lobbies hear the match is being
// checked, the first to finish too.
TEST(CashServer, TheAnswerToARunSaysWhoGaveUpAndBothLobbiesHearTheMatchIsChecked)
{
    GameDatabase database(kCashSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    CashPlayer skier(peer.GetPort(), L"skier", "secret");
    CashPlayer rival(peer.GetPort(), L"rival", "other");
    for (CashPlayer* player : {&skier, &rival})
        ASSERT_EQ(0, player->Send(new CashCmdAcquireGame(nullptr, 0, 0, 1)));
    for (CashPlayer* player : {&skier, &rival})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    auto* given = new CashCmdFinishedRace(nullptr, false, 12000, 0, "QQ==");
    ASSERT_EQ(0, skier.Send(given));
    EXPECT_EQ(given->GetMessage().find(L"Your run is in"), std::wstring::npos) << Utf8FromWide(given->GetMessage());
    EXPECT_NE(given->GetMessage().find(L"You gave up"), std::wstring::npos) << Utf8FromWide(given->GetMessage());
    EXPECT_EQ(L"racing", skier.newestState);
    // His lobby says what the match waits for.
    EXPECT_EQ(L"waiting for rival", skier.newestShown);
    auto* finished = new CashCmdFinishedRace(nullptr, true, 31000, 0, "Qg==");
    ASSERT_EQ(0, rival.Send(finished));
    EXPECT_NE(finished->GetMessage().find(L"your opponent gave up"), std::wstring::npos)
        << Utf8FromWide(finished->GetMessage());
    EXPECT_EQ(L"checking", rival.newestState);
    // The skier's next poll brings him the news too.
    ASSERT_EQ(0, skier.Send(new CashCmdWait(nullptr)));
    EXPECT_EQ(L"checking", skier.newestState);
}

// The cash server of one test with two players, two validators and the
// clock file that lets its deadlines pass.
struct CashTable {
    CashTable()
        : database(R"({"accounts": [{"nick": "skier", "password": "secret"},
  {"nick": "rival", "password": "other"}, {"nick": "judge", "password": "fair", "roles": ["validator"]},
  {"nick": "clerk", "password": "exact", "roles": ["validator"]}], "cash_balances": {"rival": 500}})")
    {
        MoveClock(0);
        started = database.Start(peer, {"--clock-file", database.folder.Path() + "clock"});
        skier = std::make_unique<CashPlayer>(peer.GetPort(), L"skier", "secret");
        rival = std::make_unique<CashPlayer>(peer.GetPort(), L"rival", "other");
        judge = std::make_unique<CashPlayer>(peer.GetPort(), L"judge", "fair");
        clerk = std::make_unique<CashPlayer>(peer.GetPort(), L"clerk", "exact");
    }
    // The server's clock runs this many seconds ahead of the real one.
    void MoveClock(int seconds) { std::ofstream(database.folder.Path() + "clock") << seconds; }
    // Both players ask for the stake (index) and are offered the match.
    bool Match(int32_t ante)
    {
        return skier->Send(new CashCmdAcquireGame(nullptr, ante, 0, 1)) == 0 &&
               rival->Send(new CashCmdAcquireGame(nullptr, ante, 0, 1)) == 0;
    }
    // The validator's verdicts on every run waiting, valid as the data says;
    // how many runs it was handed.
    int JudgeAll(const std::wstring& invalidData = L"")
    {
        int handed = 0;
        for (;;) {
            auto* next = new CashCmdValGetRace(nullptr);
            if (judge->Send(next) != 0)
                return handed;
            ++handed;
            const bool valid = next->GetData() != invalidData;
            if (judge->Send(new CashCmdValSetRace(nullptr, valid, valid ? L"finaltime ok" : L"bad")) != 0)
                return -1;
        }
    }
    // "skier rival" balances, from the update a login pushes.
    std::wstring Balances()
    {
        skier->Send(new CashCmdLogin(nullptr, false, L"skier", "", "", "", "", "", ""));
        rival->Send(new CashCmdLogin(nullptr, false, L"rival", "", "", "", "", "", ""));
        return skier->balance + L" " + rival->balance;
    }

    GameDatabase database;
    PeerProcess peer;
    bool started = false;
    std::unique_ptr<CashPlayer> skier, rival, judge, clerk;
};

// A match a player walks away from ends by the server's deadlines: the run
// that came is checked and decides, a match without runs or that one player
// never took is void, and both players may play again.
TEST(CashServer, TheDeadlinesEndAMatchAPlayerWalkedAwayFrom)
{
    struct Case {
        const char* name;
        bool rivalConfirms;
        bool skierRuns;
        int clock;       // seconds after the offer when the server looks again
        bool over;       // whether the match has ended then
        int judged;      // runs the validator is handed then
        const wchar_t* balances;
    };
    // maxtime 600 (and 30 s for a late run's transfer) after the
    // confirmation; 240 s to confirm.
    const Case cases[] = {
        {"no run from the rival", true, true, 700, true, 1, L"21.00 4.00"},
        {"no run from either", true, false, 700, true, 0, L"20.00 5.00"},
        {"the rival never confirmed", false, true, 300, true, 0, L"20.00 5.00"},
        {"the rival still racing", true, true, 500, false, 0, L"20.00 5.00"},
        {"the rival's run in its transfer time", true, true, 615, false, 0, L"20.00 5.00"},
        {"the rival still confirming", false, false, 200, false, 0, L"20.00 5.00"},
    };
    for (const Case& c : cases) {
        CashTable table;
        ASSERT_TRUE(table.started) << table.peer.GetError();
        ASSERT_TRUE(table.Match(0)) << c.name;
        ASSERT_EQ(0, table.skier->Send(new CashCmdConfirmGame(nullptr))) << c.name;
        if (c.rivalConfirms) {
            ASSERT_EQ(0, table.rival->Send(new CashCmdConfirmGame(nullptr))) << c.name;
        }
        if (c.skierRuns) {
            ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "U0tJRVI="))) << c.name;
        }
        table.MoveClock(c.clock);
        EXPECT_EQ(c.judged, table.JudgeAll()) << c.name;
        EXPECT_EQ(c.balances, table.Balances()) << c.name;
        // A run after the end is not taken: the one who walked away is told
        // how his match ended and his balance when he comes back.
        if (c.over && c.rivalConfirms) {
            auto* late = new CashCmdFinishedRace(nullptr, true, 1000, 0, "UklWQUw=");
            EXPECT_EQ(0, table.rival->Send(late)) << c.name;
            const std::wstring told = late->GetMessage();
            EXPECT_NE(told.find(L"ran out while you were away"), std::wstring::npos) << c.name;
            EXPECT_NE(told.find(c.judged == 1 ? L"you lost 1.00" : L"the match is void"), std::wstring::npos)
                << c.name << " " << Utf8FromWide(told);
            EXPECT_NE(told.find(L"Your balance: " + std::wstring(c.balances).substr(6)), std::wstring::npos)
                << c.name << " " << Utf8FromWide(told);
            EXPECT_EQ(0, table.JudgeAll()) << c.name;
            EXPECT_EQ(c.balances, table.Balances()) << c.name;
        }
        // The one who walked away is free again once the match is over, not before.
        EXPECT_EQ(c.over ? 0 : 202, table.rival->Send(new CashCmdAcquireGame(nullptr, 0, 0, 2))) << c.name;
    }
}

// A confirmation sent again (a retry) keeps the first one's deadline and
// tells the game the time really left: confirming every few minutes neither
// keeps a racer in a match he has lost nor holds his opponent's stake.
TEST(CashServer, ConfirmingAgainKeepsTheFirstDeadline)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    ASSERT_EQ(0, table.rival->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    auto* first = new CashCmdConfirmGame(nullptr);
    ASSERT_EQ(0, table.skier->Send(first));
    EXPECT_EQ(600, first->GetMaxTime());
    const int32_t hash = first->GetHash();

    // Halfway, about 300 s are left (less by the real time the test took).
    table.MoveClock(300);
    auto* halfway = new CashCmdConfirmGame(nullptr);
    ASSERT_EQ(0, table.skier->Send(halfway));
    EXPECT_EQ(hash, halfway->GetHash());
    EXPECT_LE(halfway->GetMaxTime(), 300);
    EXPECT_GE(halfway->GetMaxTime(), 200);
    // At the end of the race time nothing is left but the run's transfer.
    table.MoveClock(600);
    auto* late = new CashCmdConfirmGame(nullptr);
    ASSERT_EQ(0, table.skier->Send(late));
    EXPECT_EQ(0, late->GetMaxTime());

    // Past the first deadline the match is over: neither a confirmation nor
    // a run is taken, and the rival's run alone decides.
    table.MoveClock(700);
    EXPECT_EQ(202, table.skier->Send(new CashCmdConfirmGame(nullptr)));
    auto* away = new CashCmdFinishedRace(nullptr, true, 20000, 0, "U0tJRVI=");
    EXPECT_EQ(0, table.skier->Send(away));
    EXPECT_NE(away->GetMessage().find(L"being checked"), std::wstring::npos) << Utf8FromWide(away->GetMessage());
    EXPECT_EQ(1, table.JudgeAll());
    EXPECT_EQ(L"19.00 6.00", table.Balances());
}

// The money rules that decide who pays: each has its own case.
TEST(CashServer, ASecondResultOfAPlayerIsRefusedAndTheFirstStands)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    ASSERT_EQ(0, table.skier->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.rival->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "Rmlyc3Q=")));
    // A faster time sent after the first, before and after the rival's run.
    EXPECT_EQ(1, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 29000, 0, "U2Vjb25k")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    EXPECT_EQ(1, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 28000, 0, "VGhpcmQ=")));
    // The validator sees the first run; the rival's 30 s beat its 31 s.
    std::vector<std::wstring> data;
    for (int run = 0; run < 2; ++run) {
        auto* next = new CashCmdValGetRace(nullptr);
        ASSERT_EQ(0, table.judge->Send(next));
        data.push_back(next->GetData());
        ASSERT_EQ(0, table.judge->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    }
    EXPECT_NE(std::find(data.begin(), data.end(), L"Rmlyc3Q="), data.end());
    EXPECT_EQ(L"19.00 6.00", table.Balances());
}

TEST(CashServer, AStakeHeldByAMatchNotYetPaidCannotBeStakedAgain)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    // The rival's whole balance (5.00) rides on a match waiting for its checks.
    ASSERT_TRUE(table.Match(1));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "UklWQUw=")));
    EXPECT_EQ(L"20.00 5.00", table.Balances());
    // Neither that stake nor the smallest fits beside it; the skier's 15.00 left does.
    EXPECT_EQ(202, table.rival->Send(new CashCmdAcquireGame(nullptr, 1, 0, 2)));
    EXPECT_EQ(202, table.rival->Send(new CashCmdAcquireGame(nullptr, 0, 0, 3)));
    EXPECT_EQ(0, table.skier->Send(new CashCmdAcquireGame(nullptr, 2, 0, 2)));
    // Once paid, the loser's balance is spent, never below 0.
    EXPECT_EQ(2, table.JudgeAll());
    EXPECT_EQ(L"25.00 0.00", table.Balances());
    EXPECT_EQ(202, table.rival->Send(new CashCmdAcquireGame(nullptr, 0, 0, 4)));
}

// Only the validator holding a run when his verdict comes judges it: once his
// time was up and the run went to another, his late verdict is refused, even
// when it comes first, and the other's counts.
TEST(CashServer, OnlyTheValidatorHoldingARunWhenHisVerdictComesJudgesIt)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    ASSERT_EQ(0, table.judge->Send(new CashCmdValLogin(nullptr, 18, 3)));
    auto* first = new CashCmdValGetRace(nullptr);
    ASSERT_EQ(0, table.judge->Send(first));
    const std::wstring run = first->GetData();
    ASSERT_EQ(L"UklWQUw=", run) << "the rival's faster run";
    // The judge takes long: the run goes to the clerk.
    table.MoveClock(200);
    auto* again = new CashCmdValGetRace(nullptr);
    ASSERT_EQ(0, table.clerk->Send(again));
    ASSERT_EQ(run, again->GetData());
    EXPECT_EQ(1, table.judge->Send(new CashCmdValSetRace(nullptr, false, L"finaltime not equal")));
    ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    EXPECT_EQ(1, table.JudgeAll());
    // Both runs valid: the rival's 30 s win.
    EXPECT_EQ(L"19.00 6.00", table.Balances());
}

// A verdict from a validator who was handed no run judges nothing, however
// many runs wait: it would otherwise fall on a run nobody checked.
TEST(CashServer, AVerdictFromAValidatorHandedNoRunJudgesNothing)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    ASSERT_EQ(0, table.judge->Send(new CashCmdValLogin(nullptr, 18, 3)));
    EXPECT_EQ(1, table.judge->Send(new CashCmdValSetRace(nullptr, false, L"finaltime not equal")));
    // Both runs still wait for their check, and both are valid.
    EXPECT_EQ(2, table.JudgeAll());
    EXPECT_EQ(L"19.00 6.00", table.Balances());
}

// A racer is shown his opponent's run only once his own run is in: while he
// races, it would be the run to beat.
TEST(CashServer, TheOpponentsRunIsShownOnlyToAPlayerWhoseOwnRunIsIn)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    auto* racing = new CashCmdGetGame(nullptr, L"1");
    EXPECT_EQ(1, table.skier->Send(racing));
    EXPECT_EQ(String(), racing->GetData1());
    auto* done = new CashCmdGetGame(nullptr, L"1");
    ASSERT_EQ(0, table.rival->Send(done));
    EXPECT_EQ(String("UklWQUw="), done->GetData0());
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "U0tJRVI=")));
    auto* after = new CashCmdGetGame(nullptr, L"1");
    ASSERT_EQ(0, table.skier->Send(after));
    EXPECT_EQ(String("UklWQUw="), after->GetData1());
}

// Who the verdicts pay: a valid finished run beats an invalid one, two valid
// ones go by time, and neither a tie nor two invalid runs pay anybody.
TEST(CashServer, TheVerdictsDecideWhoIsPaid)
{
    struct Case {
        const char* name;
        int32_t skierTime, rivalTime;
        bool skierValid, rivalValid;
        const wchar_t* balances;
    };
    const Case cases[] = {
        {"the faster valid run wins", 30000, 31000, true, true, L"21.00 4.00"},
        {"a tie pays nobody", 30000, 30000, true, true, L"20.00 5.00"},
        {"an invalid run loses however fast", 29000, 31000, false, true, L"19.00 6.00"},
        {"two invalid runs pay nobody", 30000, 31000, false, false, L"20.00 5.00"},
    };
    for (const Case& c : cases) {
        CashTable table;
        ASSERT_TRUE(table.started) << table.peer.GetError();
        ASSERT_TRUE(table.Match(0)) << c.name;
        for (CashPlayer* player : {table.skier.get(), table.rival.get()})
            ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr))) << c.name;
        ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, c.skierTime, 0, "U0tJRVI="))) << c.name;
        ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, c.rivalTime, 0, "UklWQUw="))) << c.name;
        for (int run = 0; run < 2; ++run) {
            auto* next = new CashCmdValGetRace(nullptr);
            ASSERT_EQ(0, table.judge->Send(next)) << c.name;
            const bool valid = next->GetData() == L"U0tJRVI=" ? c.skierValid : c.rivalValid;
            ASSERT_EQ(0, table.judge->Send(new CashCmdValSetRace(nullptr, valid, valid ? L"finaltime ok" : L"bad")))
                << c.name;
        }
        EXPECT_EQ(c.balances, table.Balances()) << c.name;
    }
}

// A run handed to a validator is his alone until his time for it is up; then
// it goes to another, and the first one's late verdict, once the match is
// paid, pays nobody a second time.
TEST(CashServer, AHandedRunWaitsForItsValidatorAndALateVerdictPaysNothingMore)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "UklWQUw=")));

    auto* judged = new CashCmdValGetRace(nullptr);
    ASSERT_EQ(0, table.judge->Send(judged));
    const std::wstring slow = judged->GetData();
    auto* other = new CashCmdValGetRace(nullptr);
    ASSERT_EQ(0, table.clerk->Send(other));
    EXPECT_NE(slow, other->GetData());
    ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    // Both runs are handed out: nothing for the clerk until the judge's time is up.
    EXPECT_EQ(1000, table.clerk->Send(new CashCmdValGetRace(nullptr)));
    table.MoveClock(200);
    auto* again = new CashCmdValGetRace(nullptr);
    ASSERT_EQ(0, table.clerk->Send(again));
    EXPECT_EQ(slow, again->GetData());
    ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    EXPECT_EQ(L"21.00 4.00", table.Balances());
    // The judge's verdict comes after the match was paid.
    table.judge->Send(new CashCmdValSetRace(nullptr, false, L"finaltime not equal"));
    EXPECT_EQ(L"21.00 4.00", table.Balances());
}

// A run handed to a validator stays his until he judges it or his time for
// it is up: asking again hands him the same run (he cannot skip to the one he
// wants to judge, nor keep the runs he skipped from the others), and asking
// does not lengthen his time.
TEST(CashServer, AValidatorAskingAgainIsHandedTheSameRun)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_TRUE(table.Match(0));
    for (CashPlayer* player : {table.skier.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.skier->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "U0tJRVI=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));
    // The run a validator is handed, or the error code he gets instead.
    const auto handed = [](CashPlayer& validator) {
        auto* next = new CashCmdValGetRace(nullptr);
        const int32_t code = validator.Send(next);
        return code == 0 ? next->GetData() : L"error " + std::to_wstring(code);
    };
    const std::wstring rivalRun = L"UklWQUw=", skierRun = L"U0tJRVI=";

    for (int ask = 0; ask < 3; ++ask)
        EXPECT_EQ(rivalRun, handed(*table.judge)) << ask;
    EXPECT_EQ(skierRun, handed(*table.clerk)) << "the other validator gets the other run";
    ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    table.MoveClock(60);
    EXPECT_EQ(rivalRun, handed(*table.judge));
    // 150 s after it was handed out the judge's time is up, although he asked again at 60 s.
    table.MoveClock(150);
    EXPECT_EQ(rivalRun, handed(*table.clerk));
    EXPECT_EQ(L"error 1000", handed(*table.judge));
    ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    EXPECT_EQ(L"19.00 6.00", table.Balances());
}

// A validator is never handed a run of a match he races in, so neither his
// own run nor his opponent's is his to judge.
TEST(CashServer, AValidatorNeverJudgesAMatchHeRacesIn)
{
    CashTable table;
    ASSERT_TRUE(table.started) << table.peer.GetError();
    ASSERT_EQ(0, table.judge->Send(new CashCmdAcquireGame(nullptr, 0, 0, 1)));
    ASSERT_EQ(0, table.rival->Send(new CashCmdAcquireGame(nullptr, 0, 0, 1)));
    for (CashPlayer* player : {table.judge.get(), table.rival.get()})
        ASSERT_EQ(0, player->Send(new CashCmdConfirmGame(nullptr)));
    ASSERT_EQ(0, table.judge->Send(new CashCmdFinishedRace(nullptr, true, 31000, 0, "SlVER0U=")));
    ASSERT_EQ(0, table.rival->Send(new CashCmdFinishedRace(nullptr, true, 30000, 0, "UklWQUw=")));

    // He asks and, handed anything or not, calls his run valid and the other's not.
    for (int run = 0; run < 2; ++run) {
        auto* next = new CashCmdValGetRace(nullptr);
        EXPECT_EQ(1000, table.judge->Send(next)) << run;
        const bool own = next->GetData() == L"SlVER0U=";
        table.judge->Send(new CashCmdValSetRace(nullptr, own, own ? L"finaltime ok" : L"bad"));
    }
    // The clerk judges both runs valid: the rival's 30 s win.
    int handed = 0;
    for (auto* next = new CashCmdValGetRace(nullptr); table.clerk->Send(next) == 0; next = new CashCmdValGetRace(nullptr)) {
        ++handed;
        ASSERT_EQ(0, table.clerk->Send(new CashCmdValSetRace(nullptr, true, L"finaltime ok")));
    }
    EXPECT_EQ(2, handed);
    table.judge->Send(new CashCmdLogin(nullptr, false, L"judge", "", "", "", "", "", ""));
    ASSERT_EQ(0, table.rival->Send(new CashCmdLogin(nullptr, false, L"rival", "", "", "", "", "", "")));
    EXPECT_EQ(L"19.00", table.judge->balance);
    EXPECT_EQ(L"6.00", table.rival->balance);
}

} // namespace CashServerTestLocal
