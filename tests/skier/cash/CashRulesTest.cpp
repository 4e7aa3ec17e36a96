/*
 * Checks the cash match rules by calling them directly, with no server and no clock: times are
 * passed in as arguments. Most tests walk a table of cases and print the row's input when a check
 * fails, so one bad row does not hide the others. The deadline checks form a chain: what
 * ConfirmDeadline returns is handed on to StartDeadline. No state is shared between the tests, so
 * their order does not matter.
 */
#include "skier/cash/CashRules.h"

#include <gtest/gtest.h>
#include <string>

namespace CashRulesTestLocal {

using namespace Ro3;

TEST(CashRules, TheMatchLineNamesStakeStateAndId)
{
    CashUpdateInfo match;
    match.ante = L"5.00";
    match.state = L"won";
    match.matchId = L"M17";
    EXPECT_EQ(L"Spiel um 5.00, won<br/>ID M17", CashRules::MatchLine(match));
}

// A lobby whose run is in says whom the match still waits for, not "racing".
TEST(CashRules, AMatchStillRacedAfterTheOwnRunSaysWhoseRunItWaitsFor)
{
    struct Case {
        const wchar_t* state;
        const wchar_t* own;
        const wchar_t* shown;
    };
    // Only "racing" together with an own state of "sent" is rewritten; either value alone leaves
    // the state as it stands.
    const Case cases[] = {
        {L"racing", L"sent", L"waiting for ann"},
        {L"racing", L"racing", L"racing"},
        {L"racing", L"-", L"racing"},
        {L"checking", L"sent", L"checking"},
        {L"paid", L"sent", L"paid"},
    };
    for (const Case& c : cases) {
        CashUpdateInfo match;
        match.ante = L"1.00";
        match.matchId = L"15";
        match.state = c.state;
        match.own.state = c.own;
        match.opponent.name = L"ann";
        EXPECT_EQ(c.shown, CashRules::ShownState(match)) << c.state << " " << c.own;
        // The first line of MatchLines must carry the rewritten state, not the raw one.
        EXPECT_EQ(std::wstring(L"Spiel um 1.00, ") + c.shown, CashRules::MatchLines(match)[0]);
    }
}

TEST(CashRules, TheHostOfALinkLosesSchemePortAndPath)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* host;
    };
    // The scheme is optional, and the host ends at the first colon or slash after it.
    const Case cases[] = {
        {L"http://account.example.net:8080/path/x?y=1", L"account.example.net"},
        {L"https://secure.example.net/a", L"secure.example.net"},
        {L"plain.example.net:81", L"plain.example.net"},
        {L"", L""},
    };
    for (const Case& row : cases)
        EXPECT_EQ(std::wstring(row.host), CashRules::HostOfUrl(row.url)) << row.url;
}

TEST(CashRules, OnlyWellFormedHttpLinksMayBeOpened)
{
    struct Case {
        const wchar_t* url;
        bool openable;
    };
    // One broken part is enough to refuse a link: a space or quote counts in the path too, a port
    // needs digits and nothing after them, and an upper case scheme fails.
    const Case cases[] = {
        {L"http://deposit.example.net/pay?user=a&x=1", true},
        {L"https://deposit.example.net:8443/", true},
        {L"http://127.0.0.1:8000", true},
        {L"file:///etc/passwd", false},
        {L"javascript:alert(1)", false},
        {L"http://", false},
        {L"http://-bad.example", false},
        {L"http://a.example/ --new-window", false},
        {L"http://a.example/\"x", false},
        {L"http://a.example/\u00e9", false},
        {L"http://a b.example/", false},
        {L"http://a.example:/x", false},
        {L"http://a.example:123456/x", false},
        {L"http://a.example:80x", false},
        {L"HTTP://upper.example", false},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.openable, CashRules::IsOpenableLink(row.url)) << row.url;
}

TEST(CashRules, TheStartKeepsTheConfirmedDeadlineUnlessItLiesPastFourMinutes)
{
    // Fractions are dropped, not rounded: 1000.7 with 600 gives 1600, where rounding would give
    // 1601.
    const double confirmedAt = 1000.7;
    // maxtime 600: the start 20 s later gets its own four minutes.
    const int32_t longDeadline = CashRules::ConfirmDeadline(confirmedAt, 600);
    EXPECT_EQ(1600, longDeadline);
    // The earlier of the two limits wins: 1020 + 240 = 1260 lies before 1600.
    EXPECT_EQ(1020 + 240, CashRules::StartDeadline(longDeadline, 1020.9));
    // maxtime 60: the confirm time + 60.
    const int32_t shortDeadline = CashRules::ConfirmDeadline(confirmedAt, 60);
    EXPECT_EQ(1060, shortDeadline);
    // Here the cap of 1260 lies after 1060, so the confirmed deadline stays.
    EXPECT_EQ(1060, CashRules::StartDeadline(shortDeadline, 1020.9));
    // Hostile maxtimes stay within a day's sense.
    EXPECT_EQ(1000, CashRules::ConfirmDeadline(confirmedAt, -5));
    // The maxtime must be capped before it is added, or the sum would overflow int32_t.
    EXPECT_EQ(1000 + CashRules::kMaxConfirmSeconds, CashRules::ConfirmDeadline(confirmedAt, INT32_MAX));
    EXPECT_EQ(1000 + 240, CashRules::StartDeadline(INT32_MAX, 1000.0));
    // Time overrun comes back negative instead of stopping at 0.
    EXPECT_EQ(-1, CashRules::RemainingSeconds(1060, 1061.2));
    // Subtracting 5 from INT32_MIN would leave the int32_t range, so the result stays at the
    // limit.
    EXPECT_EQ(INT32_MIN, CashRules::RemainingSeconds(INT32_MIN, 5.0));
}

TEST(CashRules, ARunThatDidNotFinishRanksBehindAnyFinishedRun)
{
    struct Case {
        int32_t player;
        int32_t opponent;
        bool opponentFirst;
    };
    // A time of 0 means no finish, so a plain comparison would wrongly rank it fastest. Equal
    // times put the opponent first.
    const Case cases[] = {
        {30000, 31000, false},
        {31000, 30000, true},
        {30000, 30000, true},
        {0, 30000, true},   // the player did not finish
        {30000, 0, false},  // the opponent did not finish
        // The player did not finish and the opponent's time is not known (his
        // run not in yet, or not finished): the player never stands above him.
        {0, 0, true},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.opponentFirst, CashRules::OpponentRanksFirst(row.player, row.opponent))
            << row.player << " vs " << row.opponent;
}

TEST(CashRules, OnlyAReplayThatReachedTheFinishTimeIsValid)
{
    EXPECT_TRUE(CashRules::IsValidVerdict(CashRules::VERDICT_FINALTIME_OK));
    EXPECT_FALSE(CashRules::IsValidVerdict(CashRules::VERDICT_GAVE_UP));
    EXPECT_FALSE(CashRules::IsValidVerdict(CashRules::VERDICT_INVALID));
    // A verdict left at zero must not count as valid.
    EXPECT_FALSE(CashRules::IsValidVerdict(0));
}

TEST(CashRules, TheStoredStakeIsLoweredOnlyWhenItLiesAboveTheHighestOffered)
{
    struct Case {
        int32_t stored;
        int32_t highest;
        int32_t expected;
    };
    // A negative stored index becomes 0. A highest index of 0 is a real limit (2 becomes 0), but a
    // negative one sets no limit, so 1 stays 1.
    const Case cases[] = {
        {1, 1, 1}, {2, 1, 1}, {0, 1, 0}, {2, 2, 2}, {2, 0, 0}, {-3, 2, 0}, {1, -1, 1},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.expected, CashRules::ClampStakeIndex(row.stored, row.highest)) << row.stored << "/" << row.highest;
}

TEST(CashRules, ReportsAreRetriedWithGrowingDelays)
{
    // The delay doubles from 5 and is capped at 60: attempt 4 would give 80.
    const int32_t expected[] = {5, 10, 20, 40, 60, 60};
    for (int32_t attempt = 0; attempt < 6; ++attempt)
        EXPECT_EQ(expected[attempt], CashRules::ReportDelay(attempt));
    // Doubling 1000 times would overflow an integer, so the cap has to hold for large attempts
    // too.
    EXPECT_EQ(60, CashRules::ReportDelay(1000));
}

} // namespace CashRulesTestLocal
