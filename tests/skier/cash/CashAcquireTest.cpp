// Asking the cash server for a game: the acquire carries the mode's counter
// and kind, only the offer of this acquire counts and only while waiting, and
// a confirm counts only once the offer was taken.
#include "skier/cash/CashLobbyStates.h"
#include "skier/cash/CashMode.h"

#include "app/modes/StateManager.h"
#include "modestates/ModeStatesTestSupport.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolText.h"
#include "net/records/CashPushEvents.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashProtocol.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace CashAcquireTestLocal {

using namespace Ro3;

class AcquireCapturingProtocol : public CashProtocol {
public:
    void QueueCommand(ProtocolCommand* command) override { sent.emplace_back(command); }
    void Flush(StateMachineState*) override {}
    std::vector<std::unique_ptr<ProtocolCommand>> sent;
};

std::string AcquireRequestOf(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

void AcquireAnswer(ProtocolCommand& command, const std::vector<std::wstring>& pairs)
{
    std::string line = std::string(command.GetName().GetText()) + ";0";
    for (const std::wstring& column : pairs) {
        const String escaped = EscapeProtocolText(column);
        line += ";" + std::string(escaped.GetText(), escaped.GetLength());
    }
    ASSERT_TRUE(command.SetResponseData(std::vector<uint8_t>(line.begin(), line.end())));
    command.OnServerResponse();
}

void Offer(StateMachineState& state, int32_t acquireId, int32_t errorCode)
{
    HttpProtocolPacket packet;
    packet.Set("command", L"gameavailable");
    packet.Set("acquireid", std::to_wstring(acquireId));
    packet.Set("errorcode", std::to_wstring(errorCode));
    packet.Set("message", L"bob races you");
    CashPushEventGameAvailable event(packet);
    state.HandleEvent(&event);
}

TEST(CashAcquire, OnlyTheOfferOfThisAcquireCountsAndOnlyWhileWaiting)
{
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LogCapture quiet;
    CashMode mode;
    mode.Initialize();
    auto* protocol = new AcquireCapturingProtocol();
    mode.SetCashProtocol(protocol);
    mode.SetAcquireCounter(3);
    mode.SetAcquireMode(1);
    mode.ChangeStateByType(StateCashAcquireGame::TYPE);
    auto* state = dynamic_cast<StateCashAcquireGame*>(mode.GetTopState());
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(1u, protocol->sent.size());
    EXPECT_EQ("command=acquiregame&command=acquiregame&ante=0&mode=1&acquireid=3", AcquireRequestOf(*protocol->sent[0]));
    EXPECT_EQ(StateCashAcquireGame::STEP_ACQUIRE_SENT, state->GetStep());
    // Before the acquire's reply an offer is not taken.
    Offer(*state, 3, 0);
    EXPECT_EQ(StateCashAcquireGame::STEP_ACQUIRE_SENT, state->GetStep());
    AcquireAnswer(*protocol->sent[0], {L"errorcode", L"0", L"alternative", L"try a challenge"});
    EXPECT_EQ(StateCashAcquireGame::STEP_WAITING, state->GetStep());
    EXPECT_EQ(L"try a challenge", state->GetAlternative());
    // An offer for an earlier acquire changes nothing.
    Offer(*state, 2, 0);
    EXPECT_EQ(StateCashAcquireGame::STEP_WAITING, state->GetStep());
    Offer(*state, 3, 300);
    EXPECT_EQ(StateCashAcquireGame::STEP_RETRY_OFFER, state->GetStep());
}

TEST(CashAcquire, AConfirmBeforeTheOfferWasTakenIsIgnored)
{
    Ro3ModeStatesTest::Scope scope("<gui/>");
    LogCapture quiet;
    CashMode mode;
    mode.Initialize();
    auto* protocol = new AcquireCapturingProtocol();
    mode.SetCashProtocol(protocol);
    mode.SetAcquireCounter(1);
    mode.ChangeStateByType(StateCashAcquireGame::TYPE);
    auto* state = dynamic_cast<StateCashAcquireGame*>(mode.GetTopState());
    ASSERT_NE(state, nullptr);
    AcquireAnswer(*protocol->sent[0], {L"errorcode", L"0", L"alternative", L""});
    Offer(*state, 1, 0);
    ASSERT_EQ(StateCashAcquireGame::STEP_OFFER, state->GetStep());
    // A confirm that arrives before "yes" was pressed is not taken.
    auto early = std::make_unique<CashCmdConfirmGame>(state);
    AcquireAnswer(*early, {L"errorcode", L"0", L"hash", L"4242", L"maxtime", L"60"});
    EXPECT_EQ(0, mode.GetRaceHash());
    EXPECT_EQ(state, mode.GetTopState());
}

} // namespace CashAcquireTestLocal
