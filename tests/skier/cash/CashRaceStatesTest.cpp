// The cash result's rows: ranked by the runs both players sent once the
// server lists the other's, without a place for anyone before; and which of
// the server's listed matches is the race just sent.
#include "skier/cash/CashRaceStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace CashRaceStatesTestLocal {

using namespace Ro3;

TEST(StateCashFinished, TheResultRanksTheRunsBothSentOnceTheOthersIsKnown)
{
    struct Case {
        const char* why;
        int32_t own;
        bool hasOpponent;
        int32_t opponent;
        bool known;
        bool gaveUp;
        const wchar_t* rows[6];
    };
    const Case cases[] = {
        {"the slower player is second once the other's run is known", 28336, true, 24950, true, false,
         {L"1", L"ann", L" 0:24.950", L"2", L"bob", L" 0:28.336"}},
        {"the faster first", 24950, true, 28336, true, false, {L"1", L"bob", L" 0:24.950", L"2", L"ann", L" 0:28.336"}},
        {"the other's run not known yet: no place for anyone", 28336, true, 0, false, false,
         {L"", L"bob", L" 0:28.336", L"", L"ann", L"-:--.---"}},
        {"the other's run not known, even when a time was fetched before", 28336, true, 24950, false, false,
         {L"", L"bob", L" 0:28.336", L"", L"ann", L"-:--.---"}},
        {"the other gave up", 28336, true, 0, true, true, {L"1", L"bob", L" 0:28.336", L"", L"ann", L"gave up"}},
        {"the player gave up", 0, true, 24950, true, false, {L"1", L"ann", L" 0:24.950", L"", L"bob", L"gave up"}},
        {"a tie ranks the opponent first", 25000, true, 25000, true, false,
         {L"1", L"ann", L" 0:25.000", L"2", L"bob", L" 0:25.000"}},
        {"no opponent", 28336, false, 0, false, false, {L"1", L"bob", L" 0:28.336", L"", L"", L""}},
    };
    for (const Case& c : cases) {
        StateCashFinished::ResultFacts facts;
        facts.ownName = L"bob";
        facts.ownTime = c.own;
        facts.hasOpponent = c.hasOpponent;
        facts.opponentName = c.hasOpponent ? L"ann" : L"";
        facts.opponentTime = c.opponent;
        facts.opponentKnown = c.known;
        facts.opponentGaveUp = c.gaveUp;
        StateCashFinished::ResultRow rows[2];
        StateCashFinished::RankRows(facts, rows);
        const std::wstring shown[6] = {rows[0].rank, rows[0].name, rows[0].time,
                                       rows[1].rank, rows[1].name, rows[1].time};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(shown[i], c.rows[i]) << c.why << " (cell " << i << ")";
    }
}

TEST(StateCashFinished, TheRacesMatchIsTheNewestListedWithTheSentTime)
{
    std::vector<CashUpdateInfo> matches(2);
    matches[0].matchId = L"16";
    matches[0].own.time = 28336;
    matches[1].matchId = L"15";
    matches[1].own.time = 30000;
    const CashUpdateInfo* found = StateCashFinished::FindRaceMatch(matches, 28336, true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->matchId, L"16");
    // The list from before the run was sent names an older match first.
    EXPECT_EQ(StateCashFinished::FindRaceMatch(matches, 30000, true), nullptr);
    EXPECT_EQ(StateCashFinished::FindRaceMatch({}, 0, false), nullptr);
    // A run the deadline ended stands without a time, whatever the game sent.
    matches[0].own.time = 0;
    EXPECT_EQ(StateCashFinished::FindRaceMatch(matches, 41000, false), &matches[0]);
    EXPECT_EQ(StateCashFinished::FindRaceMatch(matches, 41000, true), nullptr);
}

TEST(StateCashFinished, OnlyAVerdictJudgesTheMatch)
{
    for (const wchar_t* state : {L"open", L"racing", L"checking", L"-", L""})
        EXPECT_FALSE(StateCashFinished::IsMatchJudged(state)) << std::wstring(state).size();
    for (const wchar_t* state : {L"paid", L"void"})
        EXPECT_TRUE(StateCashFinished::IsMatchJudged(state));
}

// Once judged, the box tells what the verdict did, not the server's word
// from when the run went in (that the result follows once both are checked).
TEST(StateCashFinished, AJudgedMatchSaysWhatTheVerdictDidToThePlayersMoney)
{
    struct Case {
        const wchar_t* state;
        const wchar_t* profit;
        const char* key;
        const wchar_t* amount;
    };
    const Case cases[] = {
        {L"paid", L"1.00", "cash_result_won", L"1.00"},
        {L"paid", L"-1.00", "cash_result_lost", L"1.00"},
        {L"paid", L"0.00", "cash_result_judged", L""},
        {L"void", L"0.00", "cash_result_void", L""},
        {L"void", L"-", "cash_result_void", L""},
        {L"paid", L"-", "cash_result_judged", L""},
    };
    for (const Case& c : cases) {
        CashUpdateInfo match;
        match.state = c.state;
        match.profit = c.profit;
        const StateCashFinished::Verdict verdict = StateCashFinished::JudgedVerdict(match);
        EXPECT_STREQ(verdict.key, c.key) << std::wstring(c.state).size() << " " << std::wstring(c.profit).size();
        EXPECT_EQ(verdict.amount, c.amount) << c.key;
        // The amount has a place in the text exactly when there is one.
        EXPECT_EQ(std::wstring(verdict.fallback).find(L"[amount]") != std::wstring::npos, !verdict.amount.empty())
            << c.key;
    }
}

// The box the player stays in while the match is checked follows the match:
// the server's word on his run while it is checked, the verdict once paid,
// never the word from before the verdict beside a judged result.
TEST(StateCashFinished, TheResultBoxFollowsTheMatchFromTheRunToTheVerdict)
{
    const std::vector<std::wstring> said = {L"Your run is in; the result follows once both runs are checked"};
    struct Case {
        const wchar_t* state;
        const wchar_t* profit;
        const wchar_t* markup;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"racing", L"-", L"[message]<br/>racing", said[0].c_str()},
        {L"checking", L"-", L"[message]<br/>checking", said[0].c_str()},
        {L"paid", L"-1.00", L"The match is judged: you lost [amount].", L"1.00"},
        {L"paid", L"1.00", L"The match is judged: you won [amount].", L"1.00"},
        {L"void", L"0.00", L"The match is void: nobody pays.", L""},
    };
    for (const Case& c : cases) {
        CashUpdateInfo match;
        match.state = c.state;
        match.profit = c.profit;
        const StateCashFinished::BoxMessage message = StateCashFinished::ResultMessage(&match, said);
        EXPECT_EQ(message.markup, c.markup) << std::wstring(c.state).size();
        EXPECT_EQ(message.value, c.value) << std::wstring(c.state).size();
    }
    // No listed match yet: the run is being checked.
    EXPECT_EQ(StateCashFinished::ResultMessage(nullptr, said).markup, L"[message]<br/>checking");
    EXPECT_EQ(StateCashFinished::ResultMessage(nullptr, {}).markup, L"");
}

} // namespace CashRaceStatesTestLocal
