#include "net/GameServerFixture.h"
#include "net/protocol/GameProtocol.h"
#include "net/records/CashPushEvents.h"
#include "skier/cash/CashCommands.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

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
            if (event->IsDerived(CashPushEventUpdate::TYPE))
                balance = static_cast<CashPushEventUpdate*>(event)->GetBalance();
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

} // namespace CashServerTestLocal
