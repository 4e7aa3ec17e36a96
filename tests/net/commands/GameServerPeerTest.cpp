/*
 * Checks a game server from the outside: each test starts it as a separate process on a database
 * of its own and talks to it with the same command objects the game sends. The order is fixed: a
 * database, a peer started on it, then a ServerSetup on the peer's port, which logs in and sends.
 * Send tells whether the server accepted the command; the answer, or the error code, is then read
 * from the command or the setup. State lives in the database and the peer, so a test can drop a
 * setup or a whole peer and look for what was kept. Setups share one process-wide network host, so
 * where several exist the newest one does the talking.
 */
#include "net/GameServerFixture.h"
#include "core/codecs/MessageCheckHash.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/GameCommands.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/ValidationCommands.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/Session.h"
#include "support/PeerProcess.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace GameServerPeerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

using Database = GameDatabase;

TEST(GameServerPeer, RunsRankingsAndGhostsSurviveARestart)
{
    // Declared outside the inner block so that it outlives the first peer; the second peer then
    // starts on the same stored data.
    Database database;
    // Compared as plain text after each fetch, so the ghost must come back character for
    // character, both before and after the restart.
    const String record = "QUJDREVGR0g=";
    {
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer)) << peer.GetError();
        ServerSetup setup(peer.GetPort());
        auto* newGame = new CommandNewGame(nullptr, 3, 1);
        ASSERT_TRUE(setup.Send(newGame));
        const int32_t gameId = newGame->GetGameId();
        EXPECT_LT(0, gameId);
        EXPECT_DOUBLE_EQ(900000.0, newGame->GetTimeToExpiry());
        auto* sendGame = new CommandSendGame(nullptr, gameId, record, 61000, RunStatistics());
        ASSERT_TRUE(setup.Send(sendGame));
        // No bonus code and no messages: the result screen shows the result at once.
        EXPECT_EQ(L"", sendGame->GetMessage());
        EXPECT_TRUE(sendGame->GetTexts().empty());
        auto* ranking = new CommandGetGhostRanking(nullptr, 3, 1, 10);
        ASSERT_TRUE(setup.Send(ranking));
        // An ASSERT and not an EXPECT: it leaves the test on failure, so the index below never
        // reaches into an empty list.
        ASSERT_EQ(1, ranking->GetFirstRanking().GetQuantity());
        EXPECT_EQ(L"skier", ranking->GetFirstRanking()[0]->GetPlayerName());
        EXPECT_EQ(61000, ranking->GetFirstRanking()[0]->GetTime());
        auto* ghost = new CommandGetGhost(nullptr, 1, L"", 3, 1);
        ASSERT_TRUE(setup.Send(ghost));
        EXPECT_STREQ(record.GetText(), ghost->GetRaceText().GetText());
    }
    PeerProcess restarted;
    ASSERT_TRUE(database.Start(restarted)) << restarted.GetError();
    ServerSetup setup(restarted.GetPort());
    // The run took 61000 ms, which is 1:01. Asked with 0:30.0, a time below that, the server hands
    // out the ghost; asked with 1:02 further down, a time above it, it has none to give.
    auto* ghost = new CommandGetGhost(nullptr, 5, L"0:30.0", 3, 1);
    ASSERT_TRUE(setup.Send(ghost));
    EXPECT_STREQ(record.GetText(), ghost->GetRaceText().GetText());
    ASSERT_EQ(1, ghost->GetGhostRanks().GetQuantity());
    EXPECT_EQ(1, ghost->GetGhostRanks()[0]->GetRank());
    auto* none = new CommandGetGhost(nullptr, 5, L"1:02", 3, 1);
    // Finding no ghost is not a refusal: the send succeeds and the race text is empty.
    ASSERT_TRUE(setup.Send(none));
    EXPECT_STREQ("", none->GetRaceText().GetText());
}

TEST(GameServerPeer, ARestartOnItsDatabaseNeverFillsInTheSeedAgain)
{
    // Seeds without tournaments, whose emptiness once meant a file not filled yet.
    const struct {
        const char* seed;
        // Rows the achievement configuration must hold after each restart. The inner array of five
        // numbers in the second seed counts as one row.
        int32_t configRows;
    } seeds[] = {
        {R"({"accounts": [{"nick": "skier", "password": "secret"}]})", 0},
        {R"({"accounts": [{"nick": "skier", "password": "secret"}], "achievement_config": [[1, 2, 3, 4, 5]]})", 1},
    };
    for (const auto& [seed, configRows] : seeds) {
        // A new database for each seed, so the password changed in one round can't affect the
        // next.
        Database database(seed);
        {
            PeerProcess peer;
            ASSERT_TRUE(database.Start(peer)) << peer.GetError();
            ServerSetup player(peer.GetPort());
            ASSERT_TRUE(player.Send(new CommandSetRegisterData(nullptr, RegistrationData(), false,
                                                                  SentPassword("changed").c_str())))
                << seed;
        }
        // Two restarts, because the first could itself write something that only the second one
        // would trip over.
        for (int restart = 0; restart < 2; ++restart) {
            PeerProcess peer;
            ASSERT_TRUE(database.Start(peer)) << seed << ": " << peer.GetError();
            // The password the player set is kept: the seed's is not put back.
            ServerSetup player(peer.GetPort(), L"skier", "changed");
            auto* config = new CommandGetAchievementConfig(nullptr);
            // With the first seed this must succeed and give zero rows: an empty configuration is
            // a valid answer, not an error.
            ASSERT_TRUE(player.Send(config)) << seed << " " << player.LastError();
            EXPECT_EQ(configRows, config->GetAchievementConfig().GetQuantity()) << seed;
            ServerSetup seeded(peer.GetPort(), L"skier", "secret");
            EXPECT_FALSE(seeded.Send(new CommandNewGame(nullptr, 3, 1))) << seed;
            // Error 5 is the answer to a wrong password and 4 the one to an unknown nick, as
            // AccountsAndCheckValues shows. So the account is still there and only the seed's
            // password has stopped working.
            EXPECT_EQ(5, seeded.LastError()) << seed;
        }
    }
}

TEST(GameServerPeer, ARestartWithANewerSeedAddsOnlyTheAccountsTheFileNeverHad)
{
    // A home database filled before the seed named a validator: the newer
    // seed's validator logs in and judges, the player's own password stays.
    Database database(R"({"accounts": [{"nick": "skier", "password": "secret"}]})");
    {
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer)) << peer.GetError();
        ServerSetup player(peer.GetPort());
        ASSERT_TRUE(player.Send(new CommandSetRegisterData(nullptr, RegistrationData(), false,
                                                              SentPassword("changed").c_str())));
        // No account has this nick yet, so the same request that must succeed after the restart is
        // refused here.
        ServerSetup judge(peer.GetPort(), L"judge", "fair");
        EXPECT_FALSE(judge.Send(new CommandGetUncheckedGames(2, 1, 50, 10, 3, 1)));
    }
    // Written only after the first peer's block has ended. The stream is a temporary, so it is
    // flushed and closed at the end of this statement, before the next peer starts. The seed still
    // lists skier with the old password, which gives the restart a chance to put it back wrongly.
    std::ofstream(database.folder.Path() + "seed.json", std::ios::trunc)
        << R"({"accounts": [{"nick": "skier", "password": "secret"},
                            {"nick": "judge", "password": "fair", "roles": ["validator"]}]})";
    // The first round has to add the judge; the second starts on a file that already has both
    // accounts and must leave them as they are.
    for (int restart = 0; restart < 2; ++restart) {
        PeerProcess peer;
        ASSERT_TRUE(database.Start(peer)) << peer.GetError();
        ServerSetup judge(peer.GetPort(), L"judge", "fair");
        EXPECT_TRUE(judge.Send(new CommandGetUncheckedGames(2, 1, 50, 10, 3, 1))) << restart << " " << judge.LastError();
        ServerSetup player(peer.GetPort(), L"skier", "changed");
        EXPECT_TRUE(player.Send(new CommandNewGame(nullptr, 1, 3))) << restart << " " << player.LastError();
        ServerSetup seeded(peer.GetPort(), L"skier", "secret");
        EXPECT_FALSE(seeded.Send(new CommandNewGame(nullptr, 1, 3))) << restart;
    }
}

TEST(GameServerPeer, ARunIsStoredOnceAndOnlyForAGrantedGame)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    // The granted game's id is the credit that the runs below are sent on.
    auto* newGame = new CommandNewGame(nullptr, 3, 1);
    ASSERT_TRUE(setup.Send(newGame));
    const int32_t gameId = newGame->GetGameId();
    ASSERT_TRUE(setup.Send(new CommandSendGame(nullptr, gameId, "QUJD", 70000, RunStatistics())));
    // A credit counts one run: a second one on it is refused, not answered
    // as done while nothing is stored.
    auto* twice = new CommandSendGame(nullptr, gameId, "QUJD", 69999, RunStatistics());
    EXPECT_FALSE(setup.Send(twice));
    EXPECT_EQ(7, twice->GetErrorCode());
    // This test was granted a single game, so an id 100 above it belongs to none.
    EXPECT_FALSE(setup.Send(new CommandSendGame(nullptr, gameId + 100, "QUJD", 50000, RunStatistics())));
    ServerSetup judge(peer.GetPort(), L"judge", "fair");
    auto* unchecked = new CommandGetUncheckedGames(2, 1, 50, 10, 3, 1);
    ASSERT_TRUE(judge.Send(unchecked));
    // Three runs were sent and one job is waiting, the 70000 one: neither refused run left a
    // trace.
    ASSERT_EQ(1, unchecked->GetJobs().GetQuantity());
    EXPECT_EQ(70000, unchecked->GetJobs()[0]->GetFinalTime());
    EXPECT_EQ(gameId, unchecked->GetJobs()[0]->GetCredit());
    // The judge's verdict on the stored run. It names the run by player and credit, and afterwards
    // the ranking is empty.
    ASSERT_TRUE(judge.Send(new CommandSetCheckedGame(3, 1, L"skier", -1, gameId, L"bad")));
    // The host made last is the one the protocol talks through.
    auto* after = new CommandGetGhostRanking(nullptr, 3, 1, 10);
    ASSERT_TRUE(judge.Send(after));
    EXPECT_EQ(0, after->GetFirstRanking().GetQuantity());
    // The dropped run's credit stays used.
    ServerSetup again(peer.GetPort());
    auto* afterDrop = new CommandSendGame(nullptr, gameId, "QUJD", 69000, RunStatistics());
    EXPECT_FALSE(again.Send(afterDrop));
    EXPECT_EQ(7, afterDrop->GetErrorCode());
}

TEST(GameServerPeer, AccountsAndCheckValues)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        ServerSetup setup(peer.GetPort());
        // The profile is changed before the first send, since that is when the login goes out. The
        // block keeps the altered setup away from the later checks.
        setup.host.profile.password = "wrong";
        EXPECT_FALSE(setup.Send(new CommandGetAchievementConfig(nullptr)));
        EXPECT_EQ(5, setup.LastError());
    }
    {
        ServerSetup setup(peer.GetPort());
        setup.host.profile.nickname = L"nobody";
        EXPECT_FALSE(setup.Send(new CommandGetAchievementConfig(nullptr)));
        EXPECT_EQ(4, setup.LastError());
    }
    ServerSetup setup(peer.GetPort());
    // The nick rival is already in the default database, so registering it again must fail with
    // error 18.
    auto* taken = new CommandRegister(nullptr, RegistrationData(), L"rival", "pw", true, "gold", "en", "HW", "i");
    EXPECT_FALSE(setup.Send(taken));
    EXPECT_EQ(18, taken->GetErrorCode());
    auto* config = new CommandGetAchievementConfig(nullptr);
    ASSERT_TRUE(setup.Send(config));
    ASSERT_EQ(1, config->GetAchievementConfig().GetQuantity());
    EXPECT_EQ(5, config->GetAchievementConfig()[0][4]);
    AchievementPairList pairs;
    pairs.Append({4, 10});
    ASSERT_TRUE(setup.Send(new CommandSendAchievements(nullptr, 9, pairs)));
    // A wrong check value: the same text sent with another credit's hash.
    auto* forged = new ProtocolCommand(nullptr, String("sendachievements"));
    forged->AddParam("credit", static_cast<int32_t>(10));
    forged->AddParam("achievements", AchievementsText(pairs));
    forged->AddParam("ahash", static_cast<int32_t>(MessageCheckHash(9, AchievementsText(pairs))));
    EXPECT_FALSE(setup.Send(forged));
    EXPECT_EQ(7, forged->GetErrorCode());
    auto* achievements = new CommandGetAchievements(nullptr, L"");
    ASSERT_TRUE(setup.Send(achievements));
    ASSERT_EQ(1, achievements->GetAchievementPairs().GetQuantity());
    // Still 10. Had the forged command been counted as well, the same pair would have been added
    // again and made 20.
    EXPECT_EQ(10, achievements->GetAchievementPairs()[0][1]);
}

// Each send adds what the game earned since its last send to the player's
// counts; a pair that earns nothing refuses the whole command.
TEST(GameServerPeer, SentAchievementsAddUpPerPlayer)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    AchievementPairList first;
    first.Append({47, 1});
    first.Append({48, 2});
    // The credits 3, 4 and 5 used here were granted by no new game in this test; achievements are
    // accepted without one.
    ASSERT_TRUE(setup.Send(new CommandSendAchievements(nullptr, 3, first)));
    AchievementPairList again;
    again.Append({47, 1});
    ASSERT_TRUE(setup.Send(new CommandSendAchievements(nullptr, 4, again)));
    AchievementPairList nothing;
    nothing.Append({47, 0});
    auto* refused = new CommandSendAchievements(nullptr, 5, nothing);
    EXPECT_FALSE(setup.Send(refused));
    EXPECT_EQ(7, refused->GetErrorCode());
    auto* achievements = new CommandGetAchievements(nullptr, L"");
    ASSERT_TRUE(setup.Send(achievements));
    // A reference into the command's own list, so it is good only as long as the command is.
    const AchievementPairList& pairs = achievements->GetAchievementPairs();
    ASSERT_EQ(2, pairs.GetQuantity());
    // Entry 47 was sent twice with 1 and makes 2; entry 48 was sent once with 2. The extra
    // parentheses are needed because the macro would otherwise split its arguments at the comma
    // inside the braces.
    EXPECT_EQ((AchievementPairList::Entry{47, 2}), pairs[0]);
    EXPECT_EQ((AchievementPairList::Entry{48, 2}), pairs[1]);
}

TEST(GameServerPeer, BroadcastBlocksReachAPollingEditor)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    // The start and both data sends carry the same time value, which ties the blocks to this
    // broadcast. It doesn't fit in 32 bits, hence the LL.
    ASSERT_TRUE(setup.Send(new CommandBroadcastStart(nullptr, 1268654400000LL, L"skier", 3, 1, "app", 1)));
    ASSERT_TRUE(setup.Send(new CommandBroadcastSendData(nullptr, 1268654400000LL, L"skier", 0, 2000, "keys1")));
    ASSERT_TRUE(setup.Send(new CommandBroadcastSendData(nullptr, 1268654400000LL, L"skier", 2000, 2000, "keys2")));
    // The editor is another player: nobody is shown his own broadcast.
    ServerSetup editor(peer.GetPort(), L"rival", "other");
    auto* poll = new CommandBroadcastPollData(nullptr, L"rival", 1268654400000LL);
    ASSERT_TRUE(editor.Send(poll));
    std::vector<BroadcastUserData> blocks;
    // The blocks are not ready after Send alone: ParseResponse unpacks them from the answer, in
    // the order they were sent.
    ASSERT_TRUE(poll->ParseResponse(blocks));
    ASSERT_EQ(2u, blocks.size());
    EXPECT_STREQ("keys2", blocks[1].data.GetText());
    EXPECT_EQ(1268654400000LL, blocks[1].timestamp);
    // Same arguments as the first poll, yet blocks already handed out must not come a second time.
    auto* again = new CommandBroadcastPollData(nullptr, L"rival", 1268654400000LL);
    ASSERT_TRUE(editor.Send(again));
    // Emptied first, so that the check below speaks of this poll and not of the two blocks left
    // from the last one.
    blocks.clear();
    again->ParseResponse(blocks);
    EXPECT_TRUE(blocks.empty());
}

TEST(GameServerPeer, OnlyTheSetVersionHashIsLetIn)
{
    Database database;
    PeerProcess peer;
    // The extra argument makes the server demand this hash.
    ASSERT_TRUE(database.Start(peer, {"--version-hash", "release7"})) << peer.GetError();
    const struct {
        const char* versionHash;
        bool accepted;
    } cases[] = {{"release7", true}, {"release6", false}, {"", false}};
    for (const auto& c : cases) {
        // A new setup for each case, because a refusal wipes the hash kept in the host.
        ServerSetup setup(peer.GetPort());
        setup.host.versionHash = c.versionHash;
        EXPECT_EQ(c.accepted, setup.Send(new CommandGetAchievementConfig(nullptr))) << c.versionHash;
        if (c.accepted)
            continue;
        EXPECT_EQ(3, setup.LastError()) << c.versionHash;
        // The game forgets a version the server refused.
        EXPECT_STREQ("", setup.host.versionHash.GetText()) << c.versionHash;
    }
}

TEST(GameServerPeer, OverlongBodiesAndRaceTextsAreRefused)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    // A request body above 1 MiB: every line of it, the authorization first, gets error 7.
    auto* property = new CommandSetProperty(nullptr, "appearance", String(std::string((1u << 20) + 1, 'a').c_str()));
    EXPECT_FALSE(setup.Send(property));
    EXPECT_EQ(7, setup.LastError());

    // Race texts up to 256 KiB are stored, a byte more is refused.
    const size_t limit = 256u << 10;
    const struct {
        size_t length;
        bool stored;
    } cases[] = {{limit, true}, {limit + 1, false}};
    for (const auto& c : cases) {
        // Each case gets its own credit. A used one is refused with error 7 too, and would hide
        // the reason for the second refusal.
        auto* newGame = new CommandNewGame(nullptr, 4, 1);
        ASSERT_TRUE(setup.Send(newGame));
        const String record(std::string(c.length, 'Q').c_str());
        auto* sendGame = new CommandSendGame(nullptr, newGame->GetGameId(), record, 65000, RunStatistics());
        EXPECT_EQ(c.stored, setup.Send(sendGame)) << c.length;
        EXPECT_EQ(c.stored ? 0 : 7, sendGame->GetErrorCode()) << c.length;
    }
    auto* ranking = new CommandGetGhostRanking(nullptr, 4, 1, 10);
    ASSERT_TRUE(setup.Send(ranking));
    EXPECT_EQ(1, ranking->GetFirstRanking().GetQuantity());
}

TEST(GameServerPeer, TheMenuRankingStatisticsAndReplayAnswerTheTournamentsRuns)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const struct {
        const wchar_t* nick;
        const char* password;
        int32_t time;
    } players[] = {{L"skier", "secret", 61000}, {L"rival", "other", 59000}, {L"skier", "secret", 60000}};
    // Ends up as the credit of skier's second run, the 60000 one, which the checks below look for.
    int32_t lastCredit = 0;
    for (const auto& player : players) {
        ServerSetup setup(peer.GetPort(), player.nick, player.password);
        auto* newGame = new CommandNewGame(nullptr, 9, false);
        ASSERT_TRUE(setup.Send(newGame));
        lastCredit = newGame->GetGameId();
        ASSERT_TRUE(setup.Send(new CommandSendGame(nullptr, lastCredit, "QUJD", player.time, RunStatistics())));
    }
    ServerSetup setup(peer.GetPort());
    auto* ranking = new CommandGetRanking(nullptr, 10, 9, true, L"skier");
    ASSERT_TRUE(setup.Send(ranking));
    // Three runs give two rows, one for each player with his best time: rival with 59000, then
    // skier with 60000, whose 61000 no longer shows.
    ASSERT_EQ(2, ranking->GetRanks().GetQuantity());
    EXPECT_EQ(L"rival", ranking->GetRanks()[0]->GetPlayerInfo()->GetNick());
    EXPECT_EQ(L"skier", ranking->GetRanks()[1]->GetPlayerInfo()->GetNick());
    EXPECT_EQ(60000, ranking->GetRanks()[1]->GetInteger(1));

    auto* history = new CommandGetPlayerStats(nullptr, 9, L"skier", "", 2, 10);
    ASSERT_TRUE(setup.Send(history));
    EXPECT_EQ(2, history->GetSortMode());
    ASSERT_NE(nullptr, history->GetRankInfo());
    EXPECT_EQ(2, history->GetRankInfo()->GetInteger(0));
    ASSERT_EQ(2, history->GetMatches().GetQuantity());
    // Skier's last run is both his newest and his fastest, so its credit comes first here and also
    // in the query with the other sort mode below.
    EXPECT_EQ(lastCredit, history->GetMatches()[0]->GetMatchId());
    ASSERT_EQ(1, history->GetMatches()[0]->GetMatchResultPlayers().GetQuantity());
    EXPECT_EQ(L"skier", history->GetMatches()[0]->GetMatchResultPlayers()[0]->GetPlayerInfo()->GetNick());
    EXPECT_EQ(60000, history->GetMatches()[0]->GetMatchResultPlayers()[0]->GetScore());
    // Asked again with the mark it gave, nothing new comes.
    auto* again = new CommandGetPlayerStats(nullptr, 9, L"skier", history->GetLastChange(), 2, 10);
    ASSERT_TRUE(setup.Send(again));
    EXPECT_EQ(0, again->GetMatches().GetQuantity());
    auto* best = new CommandGetPlayerStats(nullptr, 9, L"skier", "", 1, 1);
    ASSERT_TRUE(setup.Send(best));
    // Skier has two matches, but the last argument allows one.
    ASSERT_EQ(1, best->GetMatches().GetQuantity());
    EXPECT_EQ(lastCredit, best->GetMatches()[0]->GetMatchId());

    auto* replay = new CommandGetReplayData(nullptr, lastCredit);
    ASSERT_TRUE(setup.Send(replay));
    ASSERT_NE(nullptr, replay->GetMatchReplayData());
    ASSERT_EQ(1, replay->GetMatchReplayData()->GetPlayers().GetQuantity());
    EXPECT_STREQ("QUJD", replay->GetMatchReplayData()->GetPlayers()[0]->GetInputData().GetText());
    EXPECT_FALSE(setup.Send(new CommandGetReplayData(nullptr, lastCredit + 100)));
}

TEST(GameServerPeer, AFriendMatchStartsOnlyAfterAnInvitedPlayerAccepted)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    // One setup at a time: each installs itself as the process's network host.
    {
        ServerSetup inviter(peer.GetPort(), L"skier", "secret");
        // Nothing has been acquired yet, so there is no match to start.
        EXPECT_FALSE(inviter.Send(new CommandFriendMatchStart(nullptr)));
        // A match that invites nobody is refused.
        EXPECT_FALSE(inviter.Send(new CommandAcquireFriendMatch(nullptr, 2, L"skier@chat", -1, 1, {}, {})));
        // The two lists run in parallel: each nick has its chat name at the same position.
        ASSERT_TRUE(inviter.Send(new CommandAcquireFriendMatch(nullptr, 2, L"skier@chat", -1, 1,
                                                               {L"rival", L"third"}, {L"rival@chat", L"third@chat"})));
        ASSERT_TRUE(inviter.Send(new CommandRemovePlayerInvitation(nullptr, L"third")));
        EXPECT_FALSE(inviter.Send(new CommandRemovePlayerInvitation(nullptr, L"third")));
        // Third's invitation is withdrawn and rival has not answered yet, so the match still can't
        // start.
        EXPECT_FALSE(inviter.Send(new CommandFriendMatchStart(nullptr)));
    }
    {
        // Only an invited player answers, and only the inviter's open match.
        ServerSetup invited(peer.GetPort(), L"rival", "other");
        // The nick names the inviter, and nobody has no open match.
        EXPECT_FALSE(invited.Send(new CommandAcceptMatchInvitation(nullptr, L"nobody", -1, 0)));
        ASSERT_TRUE(invited.Send(new CommandAcceptMatchInvitation(nullptr, L"skier", -1, 0)));
    }
    // A new setup for the same player. The match is kept by the server under his account, so it is
    // still there with rival's acceptance.
    ServerSetup inviter(peer.GetPort(), L"skier", "secret");
    EXPECT_TRUE(inviter.Send(new CommandFriendMatchStart(nullptr)));
    // A match starts once; the second start is refused even though the match has not been given up
    // yet.
    EXPECT_FALSE(inviter.Send(new CommandFriendMatchStart(nullptr)));
    ASSERT_TRUE(inviter.Send(new CommandUnAcquireFriendMatch(nullptr)));
    // The call above gave the match up, so there is none left to release.
    EXPECT_FALSE(inviter.Send(new CommandUnAcquireFriendMatch(nullptr)));
}

} // namespace GameServerPeerTestLocal
