// The tournament pushes of the database server reach the game protocol's
// events on the answer to a session's authorization.
#include "net/GameServerFixture.h"
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/PushEvents.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TournamentPushesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// 9 runs with live match-making, 10 has it but has ended, 11 has none.
const char* const kLiveSeed =
    R"({"tournaments": [{"id": 9, "name": "Cup", "track": 3, "weather": 1,
                          "live": {"class": 3, "strength": 1200, "limits": [[5, 7], [10, 15], [20, 30]]}},
                         {"id": 10, "name": "Old", "track": 2, "weather": 1, "stop": "20000101000000",
                          "live": {"class": 2}},
                         {"id": 11, "name": "Ghosts", "track": 1, "weather": 1}],
        "accounts": [{"nick": "skier", "password": "secret"}]})";

struct TournamentClient {
    explicit TournamentClient(int port) : setup(port, L"skier", "secret")
    {
        setup.host.protocol.reset(new GameProtocol());
        auto forward = setup.host.onEvent;
        setup.host.onEvent = [this, forward](Event* event) {
            if (!event->IsDerived(QelPushEvent::TYPE)) {
                forward(event);
                return;
            }
            pushed.push_back(event->GetType().GetName());
            if (event->IsDerived(PushEventTournamentInfo::TYPE))
                tournaments.reset(static_cast<PushEventTournamentInfo*>(
                    static_cast<PushEventTournamentInfo*>(event)->Clone()));
        };
    }
    std::vector<std::string> pushed;
    std::unique_ptr<PushEventTournamentInfo> tournaments;
    ServerSetup setup;
};

TEST(TournamentPushes, ASessionLearnsTheRunningLiveTournamentsOnce)
{
    GameDatabase database(kLiveSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    TournamentClient client(peer.GetPort());
    ASSERT_TRUE(client.setup.Send(new CommandGetProperty(nullptr, "controls")));
    const std::vector<std::string> expected = {PushEventStartedTournaments::TYPE.GetName(),
                                               PushEventTournamentInfo::TYPE.GetName()};
    EXPECT_EQ(expected, client.pushed);
    ASSERT_NE(client.tournaments, nullptr);
    ASSERT_EQ(1u, client.tournaments->GetTournaments().size());
    TournamentInfo* cup = client.tournaments->FindTournament(9);
    ASSERT_NE(cup, nullptr);
    EXPECT_EQ(3, cup->GetTrackId());
    EXPECT_EQ(3, cup->GetTournamentClass());
    EXPECT_EQ(1200, cup->GetStrength());
    EXPECT_EQ(10, cup->GetLimits(1)->maxLoss);
    EXPECT_EQ(30, cup->GetLimits(2)->maxWin);

    // Told once a session: the next answer carries no tournament push.
    ASSERT_TRUE(client.setup.Send(new CommandGetProperty(nullptr, "controls")));
    EXPECT_EQ(expected, client.pushed);
}

} // namespace TournamentPushesTestLocal
