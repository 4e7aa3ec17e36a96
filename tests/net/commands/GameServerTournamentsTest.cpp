// The local game server's tournament answers as the menu's start states read
// them: the running tournament, the private tournaments a player takes part
// in, and the qualifying start.
#include "net/GameServerFixture.h"
#include "net/commands/TournamentCommands.h"

#include <gtest/gtest.h>

#include <string>

namespace GameServerTournamentsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The tournament's dates run from 2000 to the end of 2099, so it counts as running whenever the
// test is run. Private tournament 21 has no member list and is open to all, while 22 lists only
// rival.
const char* const kSeed = R"json({"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 3, "title": "Winter",
  "start": "20000101000000", "stop": "20991231235959"}],
  "private_tournaments": [{"id": 21, "name": "Open Club", "second": "All", "track": 1, "weather": 3,
                           "options": "((1,2))"},
                          {"id": 22, "name": "Closed Club", "second": "Few", "track": 1, "weather": 4,
                           "members": ["rival"]}],
  "accounts": [{"nick": "skier", "password": "secret"}, {"nick": "rival", "password": "other"}]})json";

// Start and stop both lie in 2099, so the tournament is known to the server but has not begun.
const char* const kFutureSeed = R"json({"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 3,
  "title": "Spring", "start": "20990305090500", "stop": "20990401203000"}],
  "accounts": [{"nick": "skier", "password": "secret"}]})json";

TEST(GameServerTournaments, APlayerSeesOpenPrivateTournamentsAndThoseHeIsAMemberOf)
{
    GameDatabase database(kSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        ServerSetup setup(peer.GetPort(), L"skier", "secret");
        auto* list = new CommandGetActivePt(nullptr);
        ASSERT_TRUE(setup.Send(list));
        // Stops the test unless exactly one entry came, because the lines below index it.
        // Tournament 22 is left out, as skier is not among its members.
        ASSERT_EQ(list->GetTournaments().size(), 1u);
        EXPECT_EQ(list->GetTournaments()[0].id, 21);
        EXPECT_EQ(list->GetTournaments()[0].name, L"Open Club");
        // value1 carries the seed's track and value2 its weather, here 1 and 3; the options text
        // ((1,2)) comes back as option number 2.
        EXPECT_EQ(list->GetTournaments()[0].value1, 1);
        EXPECT_EQ(list->GetTournaments()[0].value2, 3);
        EXPECT_EQ(list->GetTournaments()[0].optionNumber, 2);
        // Another player's closed tournament is refused, not shown.
        EXPECT_FALSE(setup.Send(new CommandGetPrivateTournament(nullptr, 22)));
    }
    ServerSetup setup(peer.GetPort(), L"rival", "other");
    auto* list = new CommandGetActivePt(nullptr);
    ASSERT_TRUE(setup.Send(list));
    // Rival gets the open tournament as well as his own closed one, in the order of the seed, so
    // 22 is at index 1.
    ASSERT_EQ(list->GetTournaments().size(), 2u);
    EXPECT_EQ(list->GetTournaments()[1].name, L"Closed Club");
    auto* detail = new CommandGetPrivateTournament(nullptr, 22);
    ASSERT_TRUE(setup.Send(detail));
    EXPECT_EQ(detail->GetTournament().name, L"Closed Club");
    // Both private tournaments are on track 1, but 22 has weather 4 where 21 has 3, so this value
    // tells them apart.
    EXPECT_EQ(detail->GetTournament().value2, 4);
}

TEST(GameServerTournaments, TheTournamentRunsBetweenItsDatesAndOnlyThenMayBeRaced)
{
    {
        // The inner block ends the first server and its database before the second pair starts on
        // the other seed.
        GameDatabase database(kSeed);
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer)) << peer.GetError();
        ServerSetup setup(peer.GetPort(), L"skier", "secret");
        auto* start = new CommandStartTournamentMode(nullptr);
        ASSERT_TRUE(setup.Send(start));
        // The info is a pointer and is dereferenced from here on, so a null one must stop the
        // test.
        ASSERT_NE(start->GetGhostTournamentInfo(), nullptr);
        EXPECT_TRUE(start->GetGhostTournamentInfo()->IsRunning());
        EXPECT_TRUE(start->GetGhostTournamentInfo()->IsPlayable());
        EXPECT_EQ(start->GetGhostTournamentInfo()->GetTournamentId(), 9);
        // Sent on the session that has just started the tournament mode; the wording of the
        // message is left open, and it only must not be empty.
        auto* qualifying = new CommandStartQualifyingMode(nullptr);
        ASSERT_TRUE(setup.Send(qualifying));
        EXPECT_FALSE(qualifying->GetMessage().empty());
    }
    GameDatabase database(kFutureSeed);
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort(), L"skier", "secret");
    auto* start = new CommandStartTournamentMode(nullptr);
    ASSERT_TRUE(setup.Send(start));
    // The request itself still succeeds before the start date: the answer describes the tournament
    // but marks it neither running nor playable.
    EXPECT_FALSE(start->GetGhostTournamentInfo()->IsRunning());
    EXPECT_FALSE(start->GetGhostTournamentInfo()->IsPlayable());
    // The start time comes back as the same 14 digits the seed holds, year first and seconds last.
    EXPECT_EQ(start->GetGhostTournamentInfo()->GetStartTime(), String("20990305090500"));
    EXPECT_EQ(start->GetGhostTournamentInfo()->GetTitle(), L"Spring");
}

} // namespace GameServerTournamentsTestLocal
