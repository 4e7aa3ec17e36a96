// The tournament pushes of the database server reach the game protocol's
// events on the answer to a session's authorization.
#include "net/GameServerFixture.h"
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/GameCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/records/PlayerInfo.h"
#include "net/records/RankInfo.h"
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

// Holds one client session and keeps its push events apart from the other events the setup
// handles. The handler it installs captures this, so an instance must stay where it was built: a
// copy or a move would leave the handler writing into the old object.
struct TournamentClient {
    explicit TournamentClient(int port) : setup(port, L"skier", "secret")
    {
        // The protocol is swapped before the first Send, so even the session's first answer is
        // read by GameProtocol.
        setup.host.protocol.reset(new GameProtocol());
        // The setup's own handler is copied first because the next assignment overwrites it.
        // Without the copy, events that are not pushes would no longer reach the setup.
        auto forward = setup.host.onEvent;
        setup.host.onEvent = [this, forward](Event* event) {
            if (!event->IsDerived(QelPushEvent::TYPE)) {
                forward(event);
                return;
            }
            // Names are appended in order of arrival and never cleared, so a test can check both
            // the order of the pushes and how many came over several sends.
            pushed.push_back(event->GetType().GetName());
            // A clone is kept, so what the test reads later does not depend on how long the
            // handler's event lives. A later push of the same type replaces the earlier clone.
            if (event->IsDerived(PushEventStartedTournaments::TYPE))
                started.reset(static_cast<PushEventStartedTournaments*>(
                    static_cast<PushEventStartedTournaments*>(event)->Clone()));
            if (event->IsDerived(PushEventTournamentInfo::TYPE))
                tournaments.reset(static_cast<PushEventTournamentInfo*>(
                    static_cast<PushEventTournamentInfo*>(event)->Clone()));
        };
    }
    std::vector<std::string> pushed;
    std::unique_ptr<PushEventTournamentInfo> tournaments;
    std::unique_ptr<PushEventStartedTournaments> started;
    // Declared last, so it is built after the members its handler fills and destroyed before them.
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
    // Tournament 10 drops out through its stop time in the year 2000 and 11 through its missing
    // live block, which leaves 9.
    ASSERT_EQ(1u, client.tournaments->GetTournaments().size());
    TournamentInfo* cup = client.tournaments->FindTournament(9);
    ASSERT_NE(cup, nullptr);
    EXPECT_EQ(3, cup->GetTrackId());
    EXPECT_EQ(3, cup->GetTournamentClass());
    EXPECT_EQ(1200, cup->GetStrength());
    // Each seeded pair is the loss limit, then the win limit: [10, 15] at index 1 gives maxLoss
    // 10, and [20, 30] at index 2 gives maxWin 30.
    EXPECT_EQ(10, cup->GetLimits(1)->maxLoss);
    EXPECT_EQ(30, cup->GetLimits(2)->maxWin);

    // Told once a session: the next answer carries no tournament push.
    ASSERT_TRUE(client.setup.Send(new CommandGetProperty(nullptr, "controls")));
    // The list covers both sends, so finding the same two names again means the second answer
    // added nothing.
    EXPECT_EQ(expected, client.pushed);
}

// The menu's rankings list the qualifying of each running tournament's track
// and weather first (kind 1, an id of its own), then the running tournaments;
// a qualifying run on another track and weather adds its qualifying, and its
// ranking ranks the runs outside any tournament.
TEST(TournamentPushes, TheQualifyingsComeFirstAmongTheStartedTournamentsAndRankTheirRuns)
{
    GameDatabase database(kLiveSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        // This block ends the first session before the later one starts. The list of started
        // tournaments comes once a session, so the new qualifying has to be looked for in a second
        // one.
        TournamentClient client(peer.GetPort());
        ASSERT_TRUE(client.setup.Send(new CommandGetProperty(nullptr, "controls")));
        ASSERT_NE(client.started, nullptr);
        const auto& listed = client.started->GetTournaments();
        // Two qualifyings plus the running tournaments 9 and 11.
        ASSERT_EQ(4u, listed.size());
        // Tracks 1 and 3 under weather 1 (the ended tournament 10 brings none).
        EXPECT_EQ(900000101, listed[0].id);
        EXPECT_EQ(L"Qualifying", listed[0].name);
        EXPECT_EQ(1, listed[0].trackNumber);
        EXPECT_EQ(1, listed[0].kind);
        // The qualifying ids here fit 900000000 + track * 100 + weather: track 3 under weather 1
        // gives 900000301, and track 1 under weather 3 gives 900000103 further down.
        EXPECT_EQ(900000301, listed[1].id);
        EXPECT_EQ(9, listed[2].id);
        // Tournament 9 has a live block and is listed as kind 3; 11 has none and is kind 2.
        EXPECT_EQ(3, listed[2].kind);
        EXPECT_EQ(11, listed[3].id);
        EXPECT_EQ(2, listed[3].kind);

        // Track 1 under weather 3 is a pair that no seeded tournament uses. The game's id is read
        // from this command after its Send has returned, so the two sends cannot be swapped or
        // merged.
        auto* newGame = new CommandNewGame(nullptr, 1, 3);
        ASSERT_TRUE(client.setup.Send(newGame));
        ASSERT_TRUE(client.setup.Send(new CommandSendGame(nullptr, newGame->GetGameId(), "QUJD", 61000,
                                                          RunStatistics())));
    }
    TournamentClient later(peer.GetPort());
    ASSERT_TRUE(later.setup.Send(new CommandGetProperty(nullptr, "controls")));
    ASSERT_NE(later.started, nullptr);
    ASSERT_EQ(5u, later.started->GetTournaments().size());
    // The new qualifying stands at index 2, behind the two that belong to running tournaments and
    // ahead of tournaments 9 and 11.
    EXPECT_EQ(900000103, later.started->GetTournaments()[2].id);
    auto* ranking = new CommandGetRanking(nullptr, 10, 900000103, true, L"skier");
    ASSERT_TRUE(later.setup.Send(ranking));
    ASSERT_EQ(1, ranking->GetRanks().GetQuantity());
    EXPECT_EQ(L"skier", ranking->GetRanks()[0]->GetPlayerInfo()->GetNick());
    // Integer 1 of the rank carries the 61000 that was sent with the game.
    EXPECT_EQ(61000, ranking->GetRanks()[0]->GetInteger(1));
    auto* tournament = new CommandGetRanking(nullptr, 10, 9, true, L"skier");
    ASSERT_TRUE(later.setup.Send(tournament));
    // The run was made outside any tournament, so the ranking of 9 stays empty even though the
    // same player is asked for.
    EXPECT_EQ(0, tournament->GetRanks().GetQuantity());
    auto* history = new CommandGetPlayerStats(nullptr, 900000103, L"skier", "", 2, 10);
    ASSERT_TRUE(later.setup.Send(history));
    EXPECT_EQ(1, history->GetMatches().GetQuantity());
}

} // namespace TournamentPushesTestLocal
