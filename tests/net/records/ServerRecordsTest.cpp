/*
 * Pins how the server's text rows become records, and what the records hold before anything is
 * read. The reading tests feed a row to ReadLine and check the fields in row order, including
 * nested player groups, wrong player counts and odd flag values. Row times are taken as local
 * time, so the match test fixes the time zone before it reads. The remaining tests cover default
 * values, registered type names with their bases, declared attributes, and two small text parsers
 * for options and birthdays.
 */
#include "core/objects/Rtti.h"
#include "core/system/DateTime.h"
#include "net/records/CachedMatch.h"
#include "net/records/GhostTournamentInfo.h"
#include "net/records/MatchData.h"
#include "net/records/MatchMakingInfo.h"
#include "net/records/MatchReplayData.h"
#include "net/records/MatchReplayPlayer.h"
#include "net/records/PlayerInfo.h"
#include "net/records/PrivateTournamentInfo.h"
#include "net/records/RankInfo.h"
#include "net/records/RecordTypes.h"
#include "net/records/RegistrationData.h"
#include "support/LogCapture.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace ServerRecordsTestLocal {

using namespace Ro3;

TEST(ServerRecords, PlayerInfoReadsWithAndWithoutBrackets)
{
    // The outer brackets are optional: both spellings must give the same three fields.
    for (const wchar_t* text : {L"Sk\u00e9ier,gold,49", L"(Sk\u00e9ier,gold,49)"}) {
        PlayerInfo player;
        ASSERT_TRUE(player.ReadLine(text));
        EXPECT_EQ(L"Sk\u00e9ier", player.GetNick());
        EXPECT_STREQ("gold", player.GetEdition().GetText());
        EXPECT_EQ(49, player.GetCountry());
    }
}

TEST(ServerRecords, RankInfoReadsPlayerThenNumbers)
{
    RankInfo rank;
    // The floats sit in the middle of the row but are indexed apart: 3 and 4 become integers 0 and
    // 1, 1.5 and -2.25 floats 0 and 1, and 5, 6 and 7 integers 2 to 4.
    ASSERT_TRUE(rank.ReadLine(L"((bob,silver,7),3,4,1.5,-2.25,5,6,7)"));
    ASSERT_NE(nullptr, rank.GetPlayerInfo());
    EXPECT_EQ(L"bob", rank.GetPlayerInfo()->GetNick());
    EXPECT_EQ(7, rank.GetPlayerInfo()->GetCountry());
    const int32_t integers[] = {3, 4, 5, 6, 7};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(integers[i], rank.GetInteger(i)) << i;
    EXPECT_FLOAT_EQ(1.5f, rank.GetFloat(0));
    EXPECT_FLOAT_EQ(-2.25f, rank.GetFloat(1));
    // Index 5 lies past the five integers and reads as 0.
    EXPECT_EQ(0, rank.GetInteger(5));
}

// Fixes the local time zone for the life of the object.
class FixedZone {
public:
    explicit FixedZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Remembers whether TZ was set at all, because an unset TZ and an empty one are different
        // states to restore.
        mHad = old != nullptr;
        // The text is copied, since the pointer from getenv may no longer be valid once setenv
        // changes the variable.
        if (mHad)
            mOld = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value; the destructor calls it again after
        // restoring the old one.
        tzset();
    }
    ~FixedZone()
    {
        if (mHad)
            setenv("TZ", mOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool mHad = false;
    std::string mOld;
};

TEST(ServerRecords, MatchDataReadsNestedPlayersAndLocalTimestamp)
{
    // Must be alive before ReadLine runs, because the row's time is turned into a timestamp with
    // the zone in force at that moment.
    FixedZone zone("UTC+2");
    MatchData match;
    // In order: tournament 9, match 31, the local time, level 4, two players, their two groups,
    // winner 78, tournament flag 1 and physics version 2. The fields after the groups are found by
    // first reading as many groups as the count says.
    ASSERT_TRUE(match.ReadLine(L"(9,31,20100315120000,4,2,"
                               L"((ann,gold,1),1,2,100,5,1500,12,1,77,3),"
                               L"((bob,silver,2),2,3,50,2,1400,-8,0,78,0),78,1,2)"));
    EXPECT_EQ(9, match.GetTournamentId());
    EXPECT_EQ(31, match.GetMatchId());
    // 2010-03-15 12:00:00 at UTC-2 ("UTC+2" in POSIX notation) is 14:00 UTC.
    EXPECT_EQ(1268661600, match.GetTimestamp());
    EXPECT_EQ(4, match.GetLevel());
    ASSERT_EQ(2, match.GetMatchResultPlayers().GetQuantity());
    const MatchResultPlayer& first = *match.GetMatchResultPlayers()[0];
    EXPECT_EQ(L"ann", first.GetPlayerInfo()->GetNick());
    // After the nested player come position 1, reason 2 and score 100; the last two numbers are
    // the player id 77 and the bad latency percentage 3.
    EXPECT_EQ(1, first.GetPosition());
    EXPECT_EQ(2, first.GetDiscReason());
    EXPECT_EQ(100, first.GetScore());
    EXPECT_EQ(77, first.GetPlayerId());
    EXPECT_EQ(3, first.GetPercentageBadLatency());
    const MatchResultPlayer& second = *match.GetMatchResultPlayers()[1];
    EXPECT_EQ(L"bob", second.GetPlayerInfo()->GetNick());
    // The strength change is the sixth number after the nested player, and it may be negative.
    EXPECT_EQ(-8, second.GetStrengthChange());
    // The winner is named by player id, here that of bob, and not by position in the list.
    EXPECT_EQ(78, match.GetWinnerId());
    EXPECT_TRUE(match.GetIsTournament());
    EXPECT_EQ(2, match.GetPhysicVersion());
}

// The announced count is no more than an upper bound. Reading stops at the last group present and
// the mismatch is logged, so a huge count neither fails the row nor adds empty players.
TEST(ServerRecords, HugePlayerCountsReadOnlyTheGroupsPresent)
{
    LogCapture log;
    MatchData match;
    // The row also ends without winner, flag and version, and the player groups break off after
    // two numbers; it still counts as read.
    ASSERT_TRUE(match.ReadLine(L"1,2,20100315120000,3,1000000000,((a,e,1),1,1),((b,e,2),2,1)"));
    EXPECT_EQ(2, match.GetMatchResultPlayers().GetQuantity());
    EXPECT_EQ(L"b", match.GetMatchResultPlayers()[1]->GetPlayerInfo()->GetNick());
    EXPECT_TRUE(log.Contains("MatchData::ReadLine: 1000000000 players announced, 2 present"));

    MatchReplayData replay;
    // 2147483647 is the largest int32_t, so the count cannot be raised by even one without
    // overflowing.
    ASSERT_TRUE(replay.ReadLine(L"2147483647,(4,s,a,i),(5,t,b,j)"));
    ASSERT_EQ(2, replay.GetPlayers().GetQuantity());
    EXPECT_EQ(5, replay.GetPlayers()[1]->GetPlayerId());
    EXPECT_STREQ("j", replay.GetPlayers()[1]->GetInputData().GetText());
    EXPECT_TRUE(log.Contains("MatchReplayData::ReadLine: 2147483647 players announced, 2 present"));
}

TEST(ServerRecords, OnlyATournamentFlagOfOneMarksATournament)
{
    const struct {
        const wchar_t* flag;
        bool tournament;
    } cases[] = {{L"1", true}, {L"0", false}, {L"2", false}, {L"-1", false}, {L"x", false}};
    for (const auto& c : cases) {
        MatchData match;
        // With a player count of 0, the winner 7, the flag and the version 4 follow the count
        // directly.
        const std::wstring line = std::wstring(L"1,2,20100315120000,3,0,7,") + c.flag + L",4";
        ASSERT_TRUE(match.ReadLine(line));
        EXPECT_EQ(c.tournament, match.GetIsTournament()) << std::string(line.begin(), line.end());
        EXPECT_EQ(7, match.GetWinnerId());
        // Version 4 is still found behind the flag "x", so an unreadable flag uses up its own
        // token and does not shift the later fields.
        EXPECT_EQ(4, match.GetPhysicVersion());
    }
}

// Four distinct texts show which token lands where; settings and appearance have the same type, so
// swapping them would still compile.
TEST(ServerRecords, AReplayPlayerReadsSettingsBeforeAppearance)
{
    MatchReplayPlayer player;
    ASSERT_TRUE(player.ReadLine(L"(12,settingsText,appearanceText,inputText)"));
    EXPECT_EQ(12, player.GetPlayerId());
    EXPECT_STREQ("settingsText", player.GetSettings().GetText());
    EXPECT_STREQ("appearanceText", player.GetAppearance().GetText());
    EXPECT_STREQ("inputText", player.GetInputData().GetText());
}

TEST(ServerRecords, TournamentAndMatchMakingRecordsStartUnknown)
{
    GhostTournamentInfo tournament;
    EXPECT_EQ(-1, tournament.GetTrackId());
    EXPECT_EQ(-1, tournament.GetWeatherId());
    EXPECT_EQ(-1, tournament.GetTournamentId());
    // The start state rests at 0, unlike the ids, for which 0 could be a real value and -1 stands
    // for unknown.
    EXPECT_EQ(0, tournament.GetStartState());
    EXPECT_FALSE(tournament.IsPlayable());
    MatchMakingInfo figures;
    EXPECT_EQ(-1, figures.GetPlayers());
    EXPECT_EQ(-1, figures.GetMatchers());
    EXPECT_EQ(-1, figures.GetUsersOnline());
    EXPECT_EQ(-1, figures.GetMatchMakingUsers());
    EXPECT_EQ(-1, figures.GetMatchPlayers());
    // Five different numbers, so that two swapped constructor arguments would show.
    const MatchMakingInfo given(1, 2, 3, 4, 5);
    EXPECT_EQ(1, given.GetPlayers());
    EXPECT_EQ(2, given.GetMatchers());
    EXPECT_EQ(3, given.GetUsersOnline());
    EXPECT_EQ(4, given.GetMatchMakingUsers());
    EXPECT_EQ(5, given.GetMatchPlayers());
}

TEST(ServerRecords, DiscReasonZeroIsLoggedAndKept)
{
    // The capture has to exist before ReadLine, which writes the message while it reads.
    LogCapture log;
    MatchResultPlayer player;
    ASSERT_TRUE(player.ReadLine(L"((a,e,1),3,0,10)"));
    EXPECT_EQ(0, player.GetDiscReason());
    // The score behind the zero reason is still read: the message is a notice and does not stop
    // the row.
    EXPECT_EQ(10, player.GetScore());
    EXPECT_TRUE(log.Contains("Ro3MatchResultPlayer: discReason is 0 (not defined)"));
}

TEST(ServerRecords, DefaultsAndTypeRecords)
{
    // A new player's reason is -1, which differs from the 0 that a row can bring.
    MatchResultPlayer player;
    EXPECT_EQ(-1, player.GetDiscReason());
    EXPECT_EQ(-1, player.GetPlayerId());
    MatchData match;
    EXPECT_EQ(-1, match.GetTournamentId());
    EXPECT_EQ(-1, match.GetPhysicVersion());
    const struct {
        const char* name;
        const Rtti* base;
    } records[] = {
        {"Ro3::Menu.PlayerInfo", &CsvReaderWObject::TYPE},     {"Ro3::Menu.RankInfo", &CsvReaderWObject::TYPE},
        {"Ro3::Race.MatchData", &CsvReaderWObject::TYPE},      {"Ro3::Race.MatchReplayData", &CsvReaderWObject::TYPE},
        {"Ro3::Menu.AccountInfo", &Object::TYPE},              {"Ro3::Menu.GhostTournamentInfo", &Object::TYPE},
        {"Menu.MatchMakingInfo", &Object::TYPE},               {"Ro3::Race.CachedMatch", &Object::TYPE},
        {"Ro3.TrackConfig", &Object::TYPE},                    {"Ro3.ValidationJob", &Object::TYPE},
        {"Ro3::Menu.CsvReaderObject", &Object::TYPE},          {"Ro3::Menu.TournamentInfo", &CsvReaderWObject::TYPE},
    };
    for (const auto& record : records) {
        // Types are looked up by their registered text, so renaming one breaks this table even
        // when the class itself still compiles. The null check must be an ASSERT because the next
        // line uses the pointer.
        const Rtti* type = Rtti::Find(record.name);
        ASSERT_NE(nullptr, type) << record.name;
        // Bases are compared by address, so each type must point to the very record of its base.
        EXPECT_EQ(record.base, type->GetBase()) << record.name;
    }
    EXPECT_EQ(&TournamentInfoType(), Rtti::Find("Ro3::Menu.TournamentInfo"));
}

TEST(ServerRecords, ClassAttributesAreDeclared)
{
    const struct {
        const Rtti* type;
        const char* attribute;
    } attributes[] = {
        {&PlayerInfo::TYPE, "Nick"},           {&PlayerInfo::TYPE, "Country"},
        {&MatchData::TYPE, "Timestamp"},       {&MatchData::TYPE, "MatchResultPlayers"},
        {&MatchResultPlayer::TYPE, "PlayerInfo"}, {&MatchResultPlayer::TYPE, "PercentageBadLatency"},
        {&MatchReplayPlayer::TYPE, "InputData"}, {&MatchReplayData::TYPE, "Players"},
        {&CachedMatch::TYPE, "MatchReplayData"},
    };
    // Attributes are found by name; an undeclared one gives null, and the loop goes on to report
    // the others.
    for (const auto& entry : attributes)
        EXPECT_NE(nullptr, entry.type->FindClassAttribute(entry.attribute)) << entry.attribute;
}

TEST(ServerRecords, PrivateTournamentOptions)
{
    PrivateTournamentInfo info;
    // An empty text gives false and leaves the number at its starting -1.
    EXPECT_FALSE(info.ParseOptions(L""));
    EXPECT_EQ(-1, info.optionNumber);
    // Each group starts with its option's key: (1,25) sets the number, (2) needs no value and sets
    // the flag to 1, and (3,...) sets the text. The group with key 9 sets none of these and does
    // not make the call fail.
    EXPECT_TRUE(info.ParseOptions(L"((1,25),(2),(3,Gro\u00df),(9,1))"));
    EXPECT_EQ(25, info.optionNumber);
    EXPECT_EQ(1, info.optionFlag);
    // The wide text is stored as UTF-8, where U+00DF takes the two bytes C3 9F.
    EXPECT_STREQ("Gro\xc3\x9f", info.optionText.GetText());
}

// A missing part takes the last one present: "1990-03" gives day 03, and "1990" gives 1990 for
// month and day too. A caller cannot tell from the parts alone that the text was short.
TEST(ServerRecords, BirthdaySplitRepeatsTheLastPart)
{
    const struct {
        const wchar_t* text;
        const wchar_t* year;
        const wchar_t* month;
        const wchar_t* day;
    } cases[] = {{L"1990-03-31", L"1990", L"03", L"31"}, {L"1990-03", L"1990", L"03", L"03"},
                 {L"1990", L"1990", L"1990", L"1990"}};
    for (const auto& c : cases) {
        RegistrationData data;
        data.SetBirthday(c.text);
        EXPECT_EQ(std::wstring(c.year), data.birthYear);
        EXPECT_EQ(std::wstring(c.month), data.birthMonth);
        EXPECT_EQ(std::wstring(c.day), data.birthDay);
    }
}

} // namespace ServerRecordsTestLocal
