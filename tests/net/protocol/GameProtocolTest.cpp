/*
 * Hands packets filled by hand to the game protocol's push handling and looks at the events that
 * reach the host. The value of "command" selects the event, and numbered keys such as "matchid0"
 * become a list of matches. Packets with an unknown or missing command are only logged.
 */
#include "net/NetTestDoubles.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/records/CashPushEvents.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace GameProtocolTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(GameProtocol, OpenDefaultOpensInModeOne)
{
    GameProtocol protocol;
    protocol.OpenDefault();
    EXPECT_EQ(1, protocol.GetMode());
    EXPECT_STREQ("GameProtocol", protocol.GetType().GetName());
    EXPECT_TRUE(protocol.IsDerived(HttpProtocol::TYPE));
}

TEST(GameProtocol, CashEventsAreRaisedAndOthersLogged)
{
    FakeHost host;
    // The host's own protocol is replaced before any packet is handled; the cast below relies on
    // this type.
    host.protocol.reset(new GameProtocol());
    GameProtocol& protocol = static_cast<GameProtocol&>(*host.protocol);
    LogCapture log;
    int32_t updates = 0;
    int32_t matches = 0;
    std::wstring lastMatch;
    int32_t acquireId = 0;
    // Runs inside CreatePushEvent, so the counters can be compared right after each call.
    host.onEvent = [&](Event* event) {
        if (event->IsDerived(CashPushEventUpdate::TYPE)) {
            auto* update = static_cast<CashPushEventUpdate*>(event);
            ++updates;
            matches = static_cast<int32_t>(update->GetMatches().size());
            lastMatch = update->GetMatches().back().matchId;
        } else if (event->IsDerived(CashPushEventGameAvailable::TYPE)) {
            acquireId = static_cast<CashPushEventGameAvailable*>(event)->GetAcquireId();
        }
    };
    // Six matches are offered, 0 to 5, and the event takes the first five, so the last one is
    // "m4".
    HttpProtocolPacket update;
    update.Set("command", L"update");
    update.Set("balance", L"12.50");
    for (int i = 0; i < 6; ++i)
        update.Set(("matchid" + std::to_string(i)).c_str(), L"m" + std::to_wstring(i));
    update.Set("mc1", L"3");
    protocol.CreatePushEvent(&update);
    EXPECT_EQ(1, updates);
    EXPECT_EQ(5, matches);
    EXPECT_EQ(L"m4", lastMatch);

    // Reading stops at the first missing number: 0 and 1 are taken, 2 is absent, and 3 is not
    // reached.
    HttpProtocolPacket gap;
    gap.Set("command", L"update");
    gap.Set("matchid0", L"a");
    gap.Set("matchid1", L"b");
    gap.Set("matchid3", L"d");
    protocol.CreatePushEvent(&gap);
    EXPECT_EQ(2, matches);

    HttpProtocolPacket available;
    available.Set("command", L"gameavailable");
    available.Set("acquireid", L"77");
    protocol.CreatePushEvent(&available);
    EXPECT_EQ(77, acquireId);

    // Neither of these two packets may raise an update, so the count stays at the two from above.
    HttpProtocolPacket unknown;
    unknown.Set("command", L"other");
    protocol.CreatePushEvent(&unknown);
    HttpProtocolPacket none;
    protocol.CreatePushEvent(&none);
    EXPECT_TRUE(log.Contains("GameProtocol::CreateCashEvent() unknown command: 'other'"));
    EXPECT_TRUE(log.Contains("GameProtocol::CreatePushEvent() command name missing!"));
    EXPECT_EQ(2, updates);
}

TEST(GameProtocol, CashUpdateReadsTextAndNumberOfOneKey)
{
    FakeHost host;
    HttpProtocolPacket packet;
    packet.Set("matchid0", L"m0");
    packet.Set("mc0", L"3");
    packet.Set("on0", L"rival");
    packet.Set("ot0", L"61000");
    CashPushEventUpdate event(packet);
    ASSERT_EQ(1u, event.GetMatches().size());
    const CashUpdateInfo& match = event.GetMatches()[0];
    // The single key "mc0" fills both the text and the number.
    EXPECT_EQ(L"3", match.own.crashesText);
    EXPECT_EQ(3, match.own.crashes);
    EXPECT_EQ(L"rival", match.opponent.name);
    EXPECT_EQ(61000, match.opponent.time);
    // Text without a key in the packet reads as "-" and not as empty.
    EXPECT_EQ(L"-", match.state);
    EXPECT_EQ(L"-", match.own.name);
}

} // namespace GameProtocolTestLocal
