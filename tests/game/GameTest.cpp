// The game application's own rules that need no running system: the server
// table, the ghost rank lists and the token replacement's limits.
#include "game/Game.h"

#include "net/records/GhostRankInfo.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace GameTestLocal {

// A game that runs the framework's post-start-up alone (which sets the started
// flag) without a system, profile or string table.
class BareGame : public Ro3::Game {
public:
    // Naming the class makes this a non-virtual call, so no PostStartup of the game's own runs.
    bool StartFramework() { return Ro3::Application::PostStartup(nullptr); }
};

// The table covers the indexes 0 to 3. The values -1 and 4 lie just outside it on either side and
// must be reported as not found.
TEST(Game, ServerTableByTestServerIndex)
{
    struct Case {
        int32_t index;
        bool found;
        int32_t port;
        const char* path;
    };
    const Case cases[] = {
        {0, true, 80, "/qv11/server"},  {1, true, 8000, "/qv11/server"}, {2, true, 8000, "/qv11/server"},
        {3, true, 8000, "/tv/server"},  {4, false, 0, ""},               {-1, false, 0, ""},
    };
    for (const Case& c : cases) {
        Ro3::Game::Server server{"", 0, ""};
        EXPECT_EQ(Ro3::Game::FindServer(c.index, server), c.found) << c.index;
        // For an index that is not found only the result counts; what the server then contains is
        // not checked.
        if (!c.found)
            continue;
        EXPECT_EQ(server.port, c.port) << c.index;
        EXPECT_STREQ(server.path, c.path) << c.index;
        EXPECT_STRNE(server.host, "") << c.index;
    }
    Ro3::Game::Server development{"", 0, ""};
    Ro3::Game::Server tv{"", 0, ""};
    ASSERT_TRUE(Ro3::Game::FindServer(2, development));
    ASSERT_TRUE(Ro3::Game::FindServer(3, tv));
    // EXPECT_STREQ compares the text and not the pointers, so two table entries may each have
    // their own copy of the host.
    EXPECT_STREQ(development.host, tv.host);
}

// Fields are split at commas outside quotes, and each complete group of five makes one entry.
// "1,ann,5000,2,demo,2,bob" has seven fields, so it gives one entry and the last two are dropped.
// Four commas alone separate five empty fields, which is a complete group. The quoted "a,b" is one
// field, so that text has five fields and not six.
TEST(Game, GhostRankListsTakeCompleteGroupsOfFive)
{
    struct Case {
        const wchar_t* text;
        size_t count;
    };
    const Case cases[] = {
        {L"", 0},
        {L"1,ann,5000,2,demo", 1},
        {L"1,ann,5000,2", 0},
        {L"1,ann,5000,2,demo,2,bob,6000,3,demo", 2},
        {L"1,ann,5000,2,demo,2,bob", 1},
        {L"1,\"a,b\",5000,2,demo", 1},
        {L",,,,", 1},
    };
    for (const Case& c : cases) {
        std::vector<Ro3::Ptr<Ro3::GhostRankInfo>> list;
        Ro3::Game::ParseGhostRankList(list, c.text);
        EXPECT_EQ(list.size(), c.count) << std::string(c.text, c.text + std::wcslen(c.text));
    }
}

TEST(Game, GhostRankFieldsAndQuotedNames)
{
    std::vector<Ro3::Ptr<Ro3::GhostRankInfo>> list;
    // The list already has an entry, which must still be at index 0 afterwards: parsing appends
    // and does not clear.
    list.emplace_back(new Ro3::GhostRankInfo(9, L"kept", 1));
    // The last comma matters, as it ends the ninth field and leaves an empty tenth one. Without it
    // the second group would have four fields and be dropped.
    Ro3::Game::ParseGhostRankList(list, L"3,\"Ann, the fast\",61234,7,gold,4,,70000,0,");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetPlayerName(), L"kept");
    EXPECT_EQ(list[1]->GetRank(), 3);
    EXPECT_EQ(list[1]->GetPlayerName(), L"Ann, the fast");
    EXPECT_EQ(list[1]->GetTime(), 61234);
    EXPECT_FLOAT_EQ(list[1]->GetValue(), 7.0f);
    EXPECT_EQ(list[1]->GetEdition(), Ro3::String("gold"));
    // The text has no field for this value, so a parsed entry has -1 here.
    EXPECT_EQ(list[1]->GetExtra(), -1);
    EXPECT_EQ(list[2]->GetRank(), 4);
    EXPECT_EQ(list[2]->GetPlayerName(), L"");
    EXPECT_EQ(list[2]->GetEdition(), Ro3::String(""));
}

// 99999999999 is above 2147483647, the largest 32-bit value, and must read as 0 instead of being
// cut down to some other number. The letter x reads as 0 too. Neither spoils the group, and the
// fraction 2.5 is kept because that field is a float.
TEST(Game, GhostRankNumbersThatAreNoNumbersReadAsZero)
{
    std::vector<Ro3::Ptr<Ro3::GhostRankInfo>> list;
    Ro3::Game::ParseGhostRankList(list, L"x,ann,99999999999,2.5,demo");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->GetRank(), 0);
    EXPECT_EQ(list[0]->GetTime(), 0);
    EXPECT_FLOAT_EQ(list[0]->GetValue(), 2.5f);
}

// In a started game [pelmcode] vanishes even when the code is empty, so its survival here shows
// that nothing is replaced before the start.
TEST(Game, TokensAreLeftAloneBeforeTheStart)
{
    BareGame game;
    std::wstring text = L"[pelmcode]code [nickname]";
    game.ReplaceTokensWide(text);
    EXPECT_EQ(text, L"[pelmcode]code [nickname]");
}

TEST(Game, TokensAfterTheStartWithoutStringsOrRace)
{
    BareGame game;
    ASSERT_TRUE(game.StartFramework());
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    const Case cases[] = {
        // Without a "[" nothing is looked at.
        {L"no tokens here", L"no tokens here"},
        // The sponsor code is empty: the token always vanishes, every occurrence.
        {L"a[pelmcode]b[pelmcode]c", L"abc"},
        // Track texts the table lacks stay as they are.
        {L"[track_start] [track_winner]", L"[track_start] [track_winner]"},
        // Without a race mode the race help token stays.
        {L"[helpstring_stateracelivestartmenu]", L"[helpstring_stateracelivestartmenu]"},
        // The framework's property tokens are not the game's.
        {L"[edition]", L"[edition]"},
    };
    for (const Case& c : cases) {
        std::wstring text = c.text;
        game.ReplaceTokensWide(text);
        EXPECT_EQ(text, c.expected);
    }
}

// These are the values before any start-up step has run. There is no connection yet, so
// GetConnection must answer with null.
TEST(Game, PhysicsVersionAndFieldsAtConstruction)
{
    BareGame game;
    EXPECT_EQ(game.GetPhysicsVersion(), 2);
    EXPECT_FALSE(game.AreGraphicOptionsRead());
    EXPECT_EQ(game.GetHelmetDesignCount(), 1);
    EXPECT_EQ(game.GetDefaultDress(), -1);
    EXPECT_EQ(game.GetConnection(0), nullptr);
    EXPECT_TRUE(game.GetSponsorCode().empty());
}

TEST(Game, CashEndpointAttemptsAlternate)
{
    BareGame game;
    // One game goes through the whole list, so the order counts: the first switch gives 1, and
    // each later one flips the value again.
    const int32_t expected[] = {1, 0, 1, 0};
    for (int32_t value : expected) {
        game.SwitchCashEndpoint();
        EXPECT_EQ(game.GetConnectionAttempt(), value);
    }
}

} // namespace GameTestLocal
