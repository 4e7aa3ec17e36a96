/*
 * Follows pushes, the extra messages a server appends to the authorize line of its answer, from
 * their text form to the events the host receives. Some tests feed text straight to
 * CommandAuthorize or SessionPushes::ReadPacket, one plays a scripted answer through a Session,
 * and the others let clients talk to a server over a GameDatabase. In those the database is the
 * shared state: what one client sends can turn up as pushes on a later client's first answer. The
 * client blocks therefore have to run in the order of the story.
 */
#include "net/GameServerFixture.h"
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/RaceCommands.h"
#include "support/LogCapture.h"
#include "support/PeerProcess.h"
#include "net/commands/CommandAuthorize.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/CreatedMatch.h"
#include "net/protocol/GameProtocol.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/PushEvents.h"
#include "net/protocol/SessionPushes.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace SessionPushesTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Parses one answer line and returns the pushes kept from it. The nickname is checked on each call
// to show that a bad push tail leaves the login columns intact, so a line passed in needs Nick as
// its fourth column.
std::vector<std::wstring> PushesOf(const std::string& line)
{
    CommandAuthorize command("e", "l", L"n", "p", "v", 0, 0, "", "", "", {}, L"u");
    EXPECT_TRUE(command.SetResponseData(std::vector<uint8_t>(line.begin(), line.end())));
    EXPECT_TRUE(command.ParseResponse()) << line;
    EXPECT_EQ(L"Nick", command.GetNickname()) << line;
    return command.GetPushes();
}

// A player's client on the database server, with the game's protocol; the
// pushes its answers carried, by type, and their inviters.
struct PushedClient {
    PushedClient(int port, const wchar_t* nick, const char* password) : setup(port, nick, password)
    {
        setup.host.protocol.reset(new GameProtocol());
        auto forward = setup.host.onEvent;
        setup.host.onEvent = [this, forward](Event* event) {
            if (event->IsDerived(QelPushEvent::TYPE)) {
                pushed.push_back(event->GetType().GetName());
                if (event->IsDerived(PushEventFriendMatchBase::TYPE))
                    inviters.push_back(static_cast<PushEventFriendMatchBase*>(event)->GetInviter());
                if (event->IsDerived(PushEventStartedTournaments::TYPE))
                    for (const auto& entry : static_cast<PushEventStartedTournaments*>(event)->GetTournaments())
                        tournaments.push_back(entry.id);
                // A create-match push that Read refuses still counts in pushed but adds nothing to
                // matches, so a test that checks the size of matches also checks that the push was
                // readable.
                CreatedMatch match;
                if (event->IsDerived(PushEventCreateMatch::TYPE) &&
                    CreatedMatch::Read(*static_cast<QelPushEvent*>(event), match))
                    matches.push_back(match);
                return;
            }
            forward(event);
        };
    }
    // Races the match: a server game under the match's id, the run sent on it.
    bool Race(const CreatedMatch& match, int32_t time)
    {
        // The && below fixes the order: GetGameId() is evaluated only after the first Send
        // succeeded, so the run goes out under the id the new game holds by then, and a refused
        // new game sends no run. The command is read after it was sent, so it has to outlive Send.
        auto* game = new CommandNewGame(nullptr, match.matchId, false);
        return setup.Send(game) &&
               setup.Send(new CommandSendGame(nullptr, game->GetGameId(), "QUJD", time, RunStatistics()));
    }
    // The match's ranking as the race's result shows it: the players, fastest first.
    std::vector<std::wstring> Ranking(const CreatedMatch& match)
    {
        auto* ranking = new CommandGetGhostRanking(nullptr, match.matchId, 10);
        std::vector<std::wstring> names;
        if (!setup.Send(ranking))
            return names;
        for (int32_t i = 0; i < ranking->GetFirstRanking().GetQuantity(); ++i)
            names.push_back(ranking->GetFirstRanking()[i]->GetPlayerName());
        return names;
    }
    std::vector<std::string> pushed;
    // The ids of the started tournaments pushed.
    std::vector<int32_t> tournaments;
    std::vector<std::wstring> inviters;
    std::vector<CreatedMatch> matches;
    // Declared last and so destroyed first: its event handler writes into the vectors above, which
    // have to outlive it.
    ServerSetup setup;
};

std::string Repeated(const std::string& part, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += part;
    return out;
}

} // namespace

TEST(SessionPushes, AuthorizeAnswerCarriesPushPairsAndDropsABadTailWithoutFailingTheLogin)
{
    FakeHost host;
    LogCapture log(gLogNetwork, LOG_ERROR);
    struct Case {
        std::string line;
        std::vector<std::wstring> pushes;
    };
    const std::string longText(SessionPushes::kMaxPushLength + 1, 'x');
    // Escapes are a backslash and a decimal character code. In the second line \61 and \38 become
    // = and &, while \92 becomes a backslash in front of the digits 38, so the push text reads
    // command=b&nick=A\38B. The \38 that is left belongs to the push text and is resolved only
    // when ReadPacket splits it into pairs.
    const Case cases[] = {
        {"authorize;0;0;Nick;User", {}},
        {"authorize;0;0;Nick;User;push;command\\61a;push;command\\61b\\38nick\\61A\\9238B",
         {L"command=a", L"command=b&nick=A\\38B"}},
        // A column left over and too many pushes drop the tail; another word
        // than "push" and an over-long text drop that pair alone.
        {"authorize;0;0;Nick;User;push;command\\61a;push", {}},
        {"authorize;0;0;Nick;User;push;command\\61a;pull;command\\61b", {L"command=a"}},
        {"authorize;0;0;Nick;User;push;" + longText, {}},
        {"authorize;0;0;Nick;User;push;command\\61a;push;" + longText + ";push;command\\61b",
         {L"command=a", L"command=b"}},
        {"authorize;0;0;Nick;User;push;" + std::string(SessionPushes::kMaxPushLength, 'y'),
         {std::wstring(SessionPushes::kMaxPushLength, L'y')}},
        {"authorize;0;0;Nick;User" + Repeated(";push;command\\61a", static_cast<int>(SessionPushes::kMaxPushes) + 1),
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pushes, PushesOf(c.line)) << c.line.substr(0, 80);
    EXPECT_TRUE(log.Contains(std::string("not push pairs")));
    EXPECT_TRUE(log.Contains(std::string("is not a push")));
    // Exactly kMaxPushes pairs are all kept, while the table's last line, with one pair more,
    // loses all of them and not just the surplus one.
    const std::vector<std::wstring> most =
        PushesOf("authorize;0;0;Nick;User" + Repeated(";push;command\\61a", static_cast<int>(SessionPushes::kMaxPushes)));
    EXPECT_EQ(SessionPushes::kMaxPushes, most.size());
}

TEST(SessionPushes, PushTextReadsEscapedPairsAndRefusesMalformedOnes)
{
    HttpProtocolPacket packet;
    // The text is split at & and = before values are unescaped, so A\38B arrives as A&B in one
    // piece, and a key with nothing after its = still counts as present.
    ASSERT_TRUE(SessionPushes::ReadPacket(L"command=pushfriendmatchinvitation&nick=A\\38B&empty=", packet));
    EXPECT_EQ(L"pushfriendmatchinvitation", packet.GetValue("command"));
    EXPECT_EQ(L"A&B", packet.GetValue("nick"));
    EXPECT_TRUE(packet.HasKey("empty"));
    // The loop includes its upper bound and so builds kMaxPairsInPush + 1 pairs. The trailing & is
    // then removed, which leaves their number as the only thing wrong with this text.
    std::wstring tooMany;
    for (int32_t i = 0; i <= SessionPushes::kMaxPairsInPush; ++i)
        tooMany += L"k" + std::to_wstring(i) + L"=v&";
    tooMany.pop_back();
    for (const std::wstring& bad : {std::wstring(L"command=a&nick"), std::wstring(L"=a"), std::wstring(L"\u00e4=a"),
                                    std::wstring(L"command=a\\99"), std::wstring(L""), tooMany}) {
        // The same packet is used for each text. A refusal has to empty it: neither an entry from
        // before the call nor a pair read ahead of the bad one, such as command=a in the first
        // text, may be left for the caller.
        packet.Set("stale", L"1");
        EXPECT_FALSE(SessionPushes::ReadPacket(bad, packet));
        EXPECT_FALSE(packet.HasKey("stale"));
        EXPECT_FALSE(packet.HasKey("command"));
    }
}

TEST(SessionPushes, PushesOfASessionAnswerReachTheHostAfterTheAnswer)
{
    PeerProcess peer;
    // The answer's pushes: an invitation whose inviter holds an escaped "&",
    // one that is not key=value pairs, a word no push event knows.
    const std::string scenario =
        R"({"steps": [{"kind": "raw", "data": "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n)"
        R"(authorize;0;0;Racer;racer@x;push;command\\61pushfriendmatchinvitation\\38nick\\61A\\9238B;)"
        R"(push;nonsense;push;command\\61pushnothing\ngetproperty;0;v\n"}]})";
    // The JSON reader halves the double backslashes of the raw string, so the peer sends A\9238B.
    // Reading the answer line leaves A\38B and reading the push text leaves A&B, the inviter
    // expected below.
    ASSERT_TRUE(peer.StartGameServer(scenario)) << peer.GetError();
    FakeHost host;
    host.protocol.reset(new GameProtocol());
    auto* connection = new HTTPConnection(false, false);
    connection->SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
    connection->SetTimeouts(2000, 2000);
    host.sessions.emplace_back(new Session(connection));
    ModeWithState ui;
    std::vector<std::wstring> inviters;
    host.onEvent = [&](Event* event) {
        if (event->IsDerived(SessionEvent::TYPE))
            host.protocol->OnServerData(event, ui.state);
        if (event->IsDerived(PushEventFriendMatchInvitation::TYPE))
            inviters.push_back(static_cast<PushEventFriendMatchInvitation*>(event)->GetInviter());
    };
    LogCapture log(gLogNetwork, LOG_ERROR);
    host.protocol->QueueCommand(MakeCommand("getproperty", ui.state).release());
    host.protocol->Flush(ui.state);
    ASSERT_TRUE(host.RunUntilIdle());

    ASSERT_EQ(1u, ui.state->answered.size());
    EXPECT_EQ(std::vector<std::wstring>{L"A&B"}, inviters);
    // The number of events stands for not found. A missing invitation stops at the ASSERT_LT, and
    // a missing session event then makes the order check fail, since no index is as large as the
    // size.
    size_t session = host.events.size();
    size_t invitation = host.events.size();
    for (size_t i = 0; i < host.events.size(); ++i) {
        if (host.events[i].type == std::string(SessionEvent::TYPE.GetName()))
            session = i;
        if (host.events[i].type == std::string(PushEventFriendMatchInvitation::TYPE.GetName()))
            invitation = i;
    }
    ASSERT_LT(invitation, host.events.size());
    EXPECT_LT(session, invitation);
    EXPECT_TRUE(log.Contains(std::string("not key=value pairs")));
    EXPECT_EQ(L"Racer", host.profile.nickname);
}

TEST(SessionPushes, AnInvitedPlayerLearnsOfTheInvitationAcceptsAndBothSeeTheMatchStart)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const std::string invitation = PushEventFriendMatchInvitation::TYPE.GetName();
    const std::string accepted = PushEventInvitationAccepted::TYPE.GetName();
    const std::string started = PushEventStartedTournaments::TYPE.GetName();
    const std::string created = PushEventCreateMatch::TYPE.GetName();
    // One client at a time: each installs itself as the process's network host.
    {
        PushedClient inviter(peer.GetPort(), L"skier", "secret");
        ASSERT_TRUE(inviter.setup.Send(new CommandAcquireFriendMatch(nullptr, 2, L"skier@chat", -1, 1, {L"rival"},
                                                                     {L"rival@chat"})));
        // A session's first answer tells the running tournaments, once.
        EXPECT_EQ(std::vector<std::string>{started}, inviter.pushed);
        // Too early: rival has not accepted yet, so the server refuses the same command that
        // succeeds further down.
        EXPECT_FALSE(inviter.setup.Send(new CommandFriendMatchStart(nullptr)));
    }
    {
        PushedClient invited(peer.GetPort(), L"rival", "other");
        ASSERT_TRUE(invited.setup.Send(new CommandGetProperty(nullptr, "controls")));
        EXPECT_EQ((std::vector<std::string>{started, invitation}), invited.pushed);
        EXPECT_EQ(std::vector<std::wstring>{L"skier"}, invited.inviters);
        ASSERT_TRUE(invited.setup.Send(new CommandAcceptMatchInvitation(nullptr, L"skier", -1, 1)));
        // Handed once: the next answer carries nothing more.
        EXPECT_EQ(2u, invited.pushed.size());
    }
    // The inviter learns of the match on the very answer that started it.
    CreatedMatch match;
    {
        PushedClient inviter(peer.GetPort(), L"skier", "secret");
        ASSERT_TRUE(inviter.setup.Send(new CommandFriendMatchStart(nullptr)));
        EXPECT_EQ((std::vector<std::string>{started, accepted, created}), inviter.pushed);
        // One inviter for three pushes: of these only the acceptance is a
        // PushEventFriendMatchBase, and it names the player who invited, here the receiver.
        EXPECT_EQ(std::vector<std::wstring>{L"skier"}, inviter.inviters);
        ASSERT_EQ(1u, inviter.matches.size());
        match = inviter.matches[0];
        // Match ids lie above 1000000, well apart from a track id such as 1;
        // CommandGetGhostRanking is asked with either one below.
        EXPECT_GT(match.matchId, 1000000);
        EXPECT_EQ(1, match.trackId);
        EXPECT_GT(match.weatherId, 0);
    }
    // Both race the match; each then sees both runs in the match's ranking,
    // and the track's own ranking holds neither.
    const std::vector<std::wstring> both{L"rival", L"skier"};
    {
        PushedClient invited(peer.GetPort(), L"rival", "other");
        ASSERT_TRUE(invited.setup.Send(new CommandGetProperty(nullptr, "controls")));
        EXPECT_EQ((std::vector<std::string>{started, created}), invited.pushed);
        ASSERT_EQ(1u, invited.matches.size());
        EXPECT_EQ(match.matchId, invited.matches[0].matchId);
        EXPECT_EQ(match.trackId, invited.matches[0].trackId);
        EXPECT_EQ(match.weatherId, invited.matches[0].weatherId);
        ASSERT_TRUE(invited.Race(match, 41000));
    }
    {
        PushedClient inviter(peer.GetPort(), L"skier", "secret");
        ASSERT_TRUE(inviter.Race(match, 43500));
        // The order counts: rival's 41000 is faster than skier's 43500 and so stands first.
        EXPECT_EQ(both, inviter.Ranking(match));
        auto* track = new CommandGetGhostRanking(nullptr, match.trackId, match.weatherId, 10);
        ASSERT_TRUE(inviter.setup.Send(track));
        // An empty track ranking passes as well; only a row with one of the two names fails.
        for (int32_t i = 0; i < track->GetFirstRanking().GetQuantity(); ++i)
            EXPECT_EQ(both.end(), std::find(both.begin(), both.end(), track->GetFirstRanking()[i]->GetPlayerName()));
    }
    PushedClient invited(peer.GetPort(), L"rival", "other");
    EXPECT_EQ(both, invited.Ranking(match));
}

TEST(SessionPushes, TheStartedTournamentsCarryTheirLiveClassAsKindElseTheRegularKind)
{
    // Three cases of the kind: live class 3, no live entry, and live class 2. The second and third
    // both come out as kind 2, which makes 2 the regular kind.
    GameDatabase database(R"({"tournaments": [{"id": 9, "name": "Cup", "track": 3, "weather": 1,
                                               "live": {"class": 3}},
                                              {"id": 11, "name": "Ghosts", "track": 1, "weather": 1},
                                              {"id": 12, "name": "Duel", "track": 1, "weather": 1,
                                               "live": {"class": 2}}],
                             "accounts": [{"nick": "skier", "password": "secret"}]})");
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort(), L"skier", "secret");
    setup.host.protocol.reset(new GameProtocol());
    std::vector<std::pair<int32_t, int32_t>> kinds;
    auto forward = setup.host.onEvent;
    setup.host.onEvent = [&kinds, forward](Event* event) {
        if (event->IsDerived(PushEventStartedTournaments::TYPE)) {
            for (const auto& entry : static_cast<PushEventStartedTournaments*>(event)->GetTournaments())
                kinds.emplace_back(entry.id, entry.kind);
            return;
        }
        if (!event->IsDerived(QelPushEvent::TYPE))
            forward(event);
    };
    // In the expected ids a qualifying is 900000000 + 100 * track + weather, so track 3 with
    // weather 1 gives 900000301. Tournaments 11 and 12 share track 1 and weather 1 and therefore
    // share the one qualifying 900000101.
    ASSERT_TRUE(setup.Send(new CommandGetProperty(nullptr, "controls")));
    // The qualifyings of their tracks and weathers (kind 1) come first.
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{900000101, 1}, {900000301, 1}, {9, 3}, {11, 2}, {12, 2}}),
              kinds);
}

// One player's runs on 300 tracks the game does not have, stored by an
// older server: every session is still told the running tournament inside
// what the game reads, and a friend's invitation on the same answer arrives.
TEST(SessionPushes, RunsOnTracksTheGameLacksNeitherHideTheRunningTournamentNorDropTheOtherPushes)
{
    // The runs lie on tracks 1000 to 1299, one run on each; were each of them to bring a
    // qualifying entry, the push could outgrow the limits of SessionPushes and be dropped.
    std::string runs;
    for (int i = 0; i < 300; ++i)
        runs += std::string(i > 0 ? "," : "") + R"({"credit": )" + std::to_string(1 + i) +
                R"(, "nick": "skier", "track": )" + std::to_string(1000 + i) + R"(, "weather": 3, "time": 30000})";
    // The text behind c_str() lives only until this statement ends, so GameDatabase has to be done
    // with the pointer when its constructor returns.
    GameDatabase database((R"({"tournaments": [{"id": 9, "name": "Cup", "track": 1, "weather": 3}],
                               "accounts": [{"nick": "skier", "password": "secret"},
                                            {"nick": "rival", "password": "other"}], "runs": [)" +
                           runs + "]}")
                              .c_str());
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        PushedClient inviter(peer.GetPort(), L"skier", "secret");
        ASSERT_TRUE(inviter.setup.Send(new CommandAcquireFriendMatch(nullptr, 2, L"skier@chat", -1, 1, {L"rival"},
                                                                     {L"rival@chat"})));
    }
    // Opened after the inviter's block, so it hears only rival's session.
    LogCapture log(gLogNetwork, LOG_ERROR);
    PushedClient invited(peer.GetPort(), L"rival", "other");
    ASSERT_TRUE(invited.setup.Send(new CommandGetProperty(nullptr, "controls")));
    EXPECT_EQ((std::vector<std::string>{PushEventStartedTournaments::TYPE.GetName(),
                                        PushEventFriendMatchInvitation::TYPE.GetName()}),
              invited.pushed);
    // Only the qualifying of track 1 with weather 3, 900000000 + 100 + 3, and the tournament
    // itself are told; none of the 300 runs adds an entry.
    EXPECT_EQ((std::vector<int32_t>{900000103, 9}), invited.tournaments);
    EXPECT_FALSE(log.Contains(std::string("SessionPushes")));
}

} // namespace SessionPushesTestLocal
