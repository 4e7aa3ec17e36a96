#include "net/GameServerFixture.h"
#include "core/codecs/MessageCheckHash.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/GameCommands.h"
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
    Database database;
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
    auto* ghost = new CommandGetGhost(nullptr, 5, L"0:30.0", 3, 1);
    ASSERT_TRUE(setup.Send(ghost));
    EXPECT_STREQ(record.GetText(), ghost->GetRaceText().GetText());
    ASSERT_EQ(1, ghost->GetGhostRanks().GetQuantity());
    EXPECT_EQ(1, ghost->GetGhostRanks()[0]->GetRank());
    auto* none = new CommandGetGhost(nullptr, 5, L"1:02", 3, 1);
    ASSERT_TRUE(setup.Send(none));
    EXPECT_STREQ("", none->GetRaceText().GetText());
}

TEST(GameServerPeer, ARunIsStoredOnceAndOnlyForAGrantedGame)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    auto* newGame = new CommandNewGame(nullptr, 3, 1);
    ASSERT_TRUE(setup.Send(newGame));
    const int32_t gameId = newGame->GetGameId();
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(setup.Send(new CommandSendGame(nullptr, gameId, "QUJD", 70000 - i, RunStatistics())));
    EXPECT_FALSE(setup.Send(new CommandSendGame(nullptr, gameId + 100, "QUJD", 50000, RunStatistics())));
    ServerSetup judge(peer.GetPort(), L"judge", "fair");
    auto* unchecked = new CommandGetUncheckedGames(2, 1, 50, 10, 3, 1);
    ASSERT_TRUE(judge.Send(unchecked));
    ASSERT_EQ(1, unchecked->GetJobs().GetQuantity());
    EXPECT_EQ(70000, unchecked->GetJobs()[0]->GetFinalTime());
    EXPECT_EQ(gameId, unchecked->GetJobs()[0]->GetCredit());
    ASSERT_TRUE(judge.Send(new CommandSetCheckedGame(3, 1, L"skier", -1, gameId, L"bad")));
    // The host made last is the one the protocol talks through.
    auto* after = new CommandGetGhostRanking(nullptr, 3, 1, 10);
    ASSERT_TRUE(judge.Send(after));
    EXPECT_EQ(0, after->GetFirstRanking().GetQuantity());
}

TEST(GameServerPeer, AccountsAndCheckValues)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    {
        ServerSetup setup(peer.GetPort());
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
    EXPECT_EQ(10, achievements->GetAchievementPairs()[0][1]);
}

TEST(GameServerPeer, BroadcastBlocksReachAPollingEditor)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup setup(peer.GetPort());
    ASSERT_TRUE(setup.Send(new CommandBroadcastStart(nullptr, 1268654400000LL, L"skier", 3, 1, "app", 1)));
    ASSERT_TRUE(setup.Send(new CommandBroadcastSendData(nullptr, 1268654400000LL, L"skier", 0, 2000, "keys1")));
    ASSERT_TRUE(setup.Send(new CommandBroadcastSendData(nullptr, 1268654400000LL, L"skier", 2000, 2000, "keys2")));
    // The editor is another player: nobody is shown his own broadcast.
    ServerSetup editor(peer.GetPort(), L"rival", "other");
    auto* poll = new CommandBroadcastPollData(nullptr, L"rival", 1268654400000LL);
    ASSERT_TRUE(editor.Send(poll));
    std::vector<BroadcastUserData> blocks;
    ASSERT_TRUE(poll->ParseResponse(blocks));
    ASSERT_EQ(2u, blocks.size());
    EXPECT_STREQ("keys2", blocks[1].data.GetText());
    EXPECT_EQ(1268654400000LL, blocks[1].timestamp);
    auto* again = new CommandBroadcastPollData(nullptr, L"rival", 1268654400000LL);
    ASSERT_TRUE(editor.Send(again));
    blocks.clear();
    again->ParseResponse(blocks);
    EXPECT_TRUE(blocks.empty());
}

TEST(GameServerPeer, OnlyTheSetVersionHashIsLetIn)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer, {"--version-hash", "release7"})) << peer.GetError();
    const struct {
        const char* versionHash;
        bool accepted;
    } cases[] = {{"release7", true}, {"release6", false}, {"", false}};
    for (const auto& c : cases) {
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

TEST(GameServerPeer, TheMenuRankingIsAnsweredWithoutRows)
{
    Database database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    const struct {
        const wchar_t* nick;
        const char* password;
        int32_t time;
    } players[] = {{L"skier", "secret", 61000}, {L"rival", "other", 59000}};
    for (const auto& player : players) {
        ServerSetup setup(peer.GetPort());
        setup.host.profile.nickname = player.nick;
        setup.host.profile.password = player.password;
        auto* newGame = new CommandNewGame(nullptr, 9, false);
        ASSERT_TRUE(setup.Send(newGame));
        ASSERT_TRUE(setup.Send(new CommandSendGame(nullptr, newGame->GetGameId(), "QUJD", player.time, RunStatistics())));
    }
    ServerSetup setup(peer.GetPort());
    auto* ghostRanking = new CommandGetGhostRanking(nullptr, 9, 10);
    ASSERT_TRUE(setup.Send(ghostRanking));
    ASSERT_EQ(2, ghostRanking->GetFirstRanking().GetQuantity());
    EXPECT_EQ(L"rival", ghostRanking->GetFirstRanking()[0]->GetPlayerName());
    // The menu's ranking reads named values only, which the game's protocol
    // does not have: its owner still gets its answer, with no rows.
    auto* ranking = new CommandGetRanking(nullptr, 10, 9, true, L"skier");
    ASSERT_TRUE(setup.Send(ranking));
    EXPECT_EQ(0, ranking->GetRanks().GetQuantity());
}

} // namespace GameServerPeerTestLocal
