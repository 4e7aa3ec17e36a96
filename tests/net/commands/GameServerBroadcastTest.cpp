// The local game server's TV broadcasts as the game meets them: blocks follow
// each other frame by frame, only an open broadcast of the session's own
// player takes blocks, and editors see other players' broadcasts until they
// let one go or stop.
#include "net/GameServerFixture.h"
#include "net/commands/GameCommands.h"
#include "net/protocol/NetworkHost.h"
#include "net/records/GhostRankInfo.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameServerBroadcastTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Broadcast id shared by the tests for the skier's broadcast. The rival's and the judge's ids are
// this plus 1000 and plus 2000, so no two running broadcasts share an id, and the order of the ids
// matches the order in which they start. Blocks and list entries give the id back as their
// timestamp.
const int64_t kBroadcast = 1268654400000LL;

// The player whose game talks next: one network host is installed at a time.
ServerSetup& As(ServerSetup& setup)
{
    // Returning the setup lets a call read As(x).Send(...). With several setups alive, each Send
    // has to go through this; otherwise the command would leave through the host that was
    // installed last.
    SetNetworkHost(&setup.host);
    return setup;
}

// Fetches the blocks an editor has not received yet. The 77000 here is the same value the tests
// pass to CommandBroadcastUnacquire and CommandBroadcastEditorStop, so all three speak of one
// editor session. A second poll continues where the first ended.
std::vector<BroadcastUserData> Poll(ServerSetup& editor, const wchar_t* nick)
{
    auto* poll = new CommandBroadcastPollData(nullptr, nick, 77000LL);
    std::vector<BroadcastUserData> blocks;
    // EXPECT and not ASSERT, because a gtest ASSERT can only be used in a function returning void.
    // The command is still read after Send, so it has to outlive that call.
    EXPECT_TRUE(As(editor).Send(poll));
    poll->ParseResponse(blocks);
    return blocks;
}

TEST(GameServerBroadcast, BlocksMustFollowEachOtherInAnOpenBroadcast)
{
    // Declared before the peer and the setups, so it is destroyed after them. The setups can only
    // be built once Start has succeeded, because they need the peer's port.
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup skier(peer.GetPort());
    // No broadcast open yet.
    EXPECT_FALSE(skier.Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 0, 200, "k")));
    ASSERT_TRUE(skier.Send(new CommandBroadcastStart(nullptr, kBroadcast, L"skier", 3, 1, "app", 5)));
    // A block must start where the last accepted one ended: 0+200 gives 200, and 200+150 gives
    // 350. So 100 overlaps and 351 leaves a gap of one. Refused blocks do not move that point,
    // which is why "g" still fits at 350. 6000 is the longest duration taken, 6001 is too long.
    // With duration 0 the start is not held to the sequence, and of the three texts tried only "0"
    // is accepted.
    const struct {
        int32_t time;
        int32_t duration;
        const char* actions;
        bool taken;
    } cases[] = {
        {0, 200, "a", true},    {200, 150, "b", true},  {100, 50, "c", false},  {351, 10, "d", false},
        {-5, 10, "e", false},   {350, 6001, "f", false}, {350, 6000, "g", true}, {0, 0, "7", false},
        {0, 0, "x", false},     {0, 0, "0", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.taken, skier.Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", c.time, c.duration,
                                                                   c.actions)))
            << c.time << " " << c.duration << " " << c.actions;
    }
    ASSERT_TRUE(skier.Send(new CommandBroadcastStop(nullptr, kBroadcast, L"skier")));
    // 6350 is exactly where the next block would belong (350+6000), so only the stop can be the
    // reason for the refusal.
    EXPECT_FALSE(skier.Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 6350, 10, "h")));

    // A poll never returns the caller's own broadcast, so a second player has to read the blocks
    // back.
    ServerSetup rival(peer.GetPort(), L"rival", "other");
    const std::vector<BroadcastUserData> blocks = Poll(rival, L"rival");
    // Exactly the four accepted blocks, still delivered although the broadcast has already
    // stopped. ASSERT protects the indexing below.
    ASSERT_EQ(blocks.size(), 4u);
    const char* data[] = {"a", "b", "g", "0"};
    const int32_t firsts[] = {0, 200, 350, 0};
    const int32_t counts[] = {200, 150, 6000, 0};
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_STREQ(blocks[i].data.GetText(), data[i]);
        EXPECT_EQ(blocks[i].first, firsts[i]);
        EXPECT_EQ(blocks[i].second, counts[i]);
        EXPECT_EQ(blocks[i].timestamp, kBroadcast);
        EXPECT_EQ(blocks[i].userId, blocks[0].userId);
    }
    EXPECT_GT(blocks[0].userId, 0);
}

TEST(GameServerBroadcast, EditorsSeeOtherPlayersUntilTheyLetGoOrStop)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup skier(peer.GetPort());
    ServerSetup rival(peer.GetPort(), L"rival", "other");
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastStart(nullptr, kBroadcast, L"skier", 3, 1, "app", 5)));
    ASSERT_TRUE(As(rival).Send(new CommandBroadcastStart(nullptr, kBroadcast + 1000, L"rival", 3, 1, "app", 6)));
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 0, 200, "s1")));
    ASSERT_TRUE(As(rival).Send(new CommandBroadcastSendData(nullptr, kBroadcast + 1000, L"rival", 0, 200, "r1")));
    // A request naming another player's broadcast writes into the session
    // player's own, which is not open under that id.
    EXPECT_FALSE(As(rival).Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 200, 10, "forged")));

    ServerSetup judge(peer.GetPort(), L"judge", "fair");
    std::vector<BroadcastUserData> blocks = Poll(judge, L"judge");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_STREQ(blocks[0].data.GetText(), "s1");
    EXPECT_STREQ(blocks[1].data.GetText(), "r1");
    EXPECT_NE(blocks[0].userId, blocks[1].userId);
    // The skier sees the rival's broadcast, never his own.
    std::vector<BroadcastUserData> own = Poll(skier, L"skier");
    // The judge has already fetched "r1" under the same 77000, yet the skier still gets it: what
    // has been delivered is tracked per player, not by that number alone.
    ASSERT_EQ(own.size(), 1u);
    EXPECT_STREQ(own[0].data.GetText(), "r1");

    // The judge lets the skier's broadcast go: only the rival's new block comes.
    ASSERT_TRUE(
        As(judge).Send(new CommandBroadcastUnacquire(nullptr, 77000LL, L"judge", blocks[0].userId, kBroadcast)));
    // Starts at 200, the place the forged block asked for. Its acceptance shows that the forged
    // block left nothing in the skier's broadcast.
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 200, 200, "s2")));
    ASSERT_TRUE(As(rival).Send(new CommandBroadcastSendData(nullptr, kBroadcast + 1000, L"rival", 200, 200, "r2")));
    blocks = Poll(judge, L"judge");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_STREQ(blocks[0].data.GetText(), "r2");

    // After the editor stops, a new editor session starts from the beginning.
    ASSERT_TRUE(As(judge).Send(new CommandBroadcastEditorStop(nullptr, 77000LL, L"judge")));
    blocks = Poll(judge, L"judge");
    // s1, s2, r1 and r2: blocks delivered before come again, and so does the broadcast the judge
    // had let go, including "s2", which he never received.
    EXPECT_EQ(blocks.size(), 4u);
}

std::vector<BroadcastListEntry> Listed(ServerSetup& editor, const wchar_t* nick, int32_t trackId, int32_t weatherId)
{
    auto* list = new CommandBroadcastList(nullptr, nick, trackId, weatherId);
    std::vector<BroadcastListEntry> entries;
    EXPECT_TRUE(As(editor).Send(list));
    list->ParseResponse(entries);
    return entries;
}

// Joins the names in the order the server answered, so one string comparison checks both who is
// listed and in which order. No entries give an empty string.
std::wstring ListedNicks(const std::vector<BroadcastListEntry>& entries)
{
    std::wstring nicks;
    for (const BroadcastListEntry& entry : entries)
        nicks += (nicks.empty() ? L"" : L" ") + entry.name;
    return nicks;
}

TEST(GameServerBroadcast, EditorsListTheRunningBroadcastsOfOtherPlayersOnTheirRace)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup skier(peer.GetPort());
    ServerSetup rival(peer.GetPort(), L"rival", "other");
    ServerSetup judge(peer.GetPort(), L"judge", "fair");
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastStart(nullptr, kBroadcast, L"skier", 3, 1, "QUJD", 5)));
    ASSERT_TRUE(As(rival).Send(new CommandBroadcastStart(nullptr, kBroadcast + 1000, L"rival", 3, 1, "UlZM", 6)));
    ASSERT_TRUE(As(judge).Send(new CommandBroadcastStart(nullptr, kBroadcast + 2000, L"judge", 4, 1, "SlVE", 7)));

    // Track and weather must both match: 3 and 2 finds nothing although 3 and 1 has broadcasts.
    // Zero for both leaves the race open, so the skier gets the judge's on track 4 ahead of the
    // rival's on track 3.
    const struct {
        ServerSetup* editor;
        const wchar_t* nick;
        int32_t track;
        int32_t weather;
        const wchar_t* listed;
    } cases[] = {
        // Newest first, never the editor's own, only the race asked for.
        {&judge, L"judge", 3, 1, L"rival skier"}, {&skier, L"skier", 3, 1, L"rival"},
        {&skier, L"skier", 4, 1, L"judge"},       {&skier, L"skier", 3, 2, L""},
        {&skier, L"skier", 0, 0, L"judge rival"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ListedNicks(Listed(*c.editor, c.nick, c.track, c.weather)), c.listed) << c.nick << " " << c.track;

    // An entry carries what the editor needs to follow it.
    const std::vector<BroadcastListEntry> entries = Listed(judge, L"judge", 3, 1);
    // Newest first puts the rival at index 0 and the skier, whose values are checked next, at
    // index 1.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].timestamp, kBroadcast);
    EXPECT_EQ(entries[1].second, 3);
    EXPECT_EQ(entries[1].third, 1);
    EXPECT_EQ(entries[1].fourth, 5);
    EXPECT_STREQ(entries[1].text.GetText(), "QUJD");
    // The user id is the one its blocks come with.
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastSendData(nullptr, kBroadcast, L"skier", 0, 200, "s1")));
    const std::vector<BroadcastUserData> blocks = Poll(judge, L"judge");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].userId, entries[1].first);

    // A broadcast let go or stopped is listed no more.
    ASSERT_TRUE(As(judge).Send(new CommandBroadcastUnacquire(nullptr, 77000LL, L"judge", entries[0].first,
                                                             entries[0].timestamp)));
    // The rival's broadcast is still running; it is gone from this list because the judge let it
    // go.
    EXPECT_EQ(ListedNicks(Listed(judge, L"judge", 3, 1)), L"skier");
    ASSERT_TRUE(As(skier).Send(new CommandBroadcastStop(nullptr, kBroadcast, L"skier")));
    EXPECT_EQ(ListedNicks(Listed(judge, L"judge", 3, 1)), L"");
}

TEST(GameServerBroadcast, PlayerSearchAnswersHitsInTheSecondListWithTheirBestTimes)
{
    GameDatabase database;
    PeerProcess peer;
    ASSERT_TRUE(database.Start(peer)) << peer.GetError();
    ServerSetup skier(peer.GetPort());
    const struct {
        const wchar_t* pattern;
        // Expected hits in answer order, which is alphabetical here. Unlike the broadcast lists, a
        // search can return the player who asks.
        std::vector<std::wstring> nicks;
    } cases[] = {{L"ri", {L"rival"}}, {L"", {L"judge", L"rival", L"skier"}}, {L"nobody", {}}};
    for (const auto& c : cases) {
        auto* search = new CommandQueryPlayers(nullptr, c.pattern, 3, 1);
        ASSERT_TRUE(skier.Send(search));
        Array<Ptr<GhostRankInfo>> first(0, 1);
        Array<Ptr<GhostRankInfo>> hits(0, 1);
        ASSERT_TRUE(search->ParseResponse(first, hits));
        EXPECT_EQ(first.GetQuantity(), 0);
        // Stops the test before the loop could index past either list; for "nobody" both sizes are
        // 0 and the loop does not run.
        ASSERT_EQ(hits.GetQuantity(), static_cast<int32_t>(c.nicks.size()));
        for (int32_t i = 0; i < hits.GetQuantity(); ++i)
            EXPECT_EQ(hits[i]->GetPlayerName(), c.nicks[i]);
    }
}

} // namespace GameServerBroadcastTestLocal
