/*
 * Feeds hand-written server answers to the command classes and checks what each one reads out of
 * them, without any connection. Answer sends a raw line through SetResponseData and ParseResponse,
 * while AnswerNamed fills the response packet by key, for a host whose protocol uses named values.
 * In a raw line the command word and the error code come first, and the columns a command counts
 * start behind them, separated by semicolons. Tests that build commands create a FakeHost
 * beforehand, and each answer gets a fresh command, so no value is left over from an earlier one.
 */
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/GameCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/commands/ValidationCommands.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/ProtocolPacket.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace CommandAnswersTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Feeds an HTTP answer line to the command and parses it.
bool Answer(ProtocolCommand& command, const std::string& line)
{
    // A line that is refused here counts as a failed answer as well, so a false result does not
    // tell which of the two steps failed.
    if (!command.SetResponseData(std::vector<uint8_t>(line.begin(), line.end())))
        return false;
    return command.ParseResponse();
}

// A protocol whose answers are named values, as the multiplexed protocol's are.
class NamedProtocol : public HttpProtocol {
public:
    // The one difference from HttpProtocol. NamedValueAnswers puts this class into its host, so
    // that the commands there look values up by key.
    bool UsesNamedValues() override { return true; }
};

// Fills the command's answer with named values (errorcode 0 first) and parses it.
bool AnswerNamed(ProtocolCommand& command, const std::vector<std::pair<const char*, std::wstring>>& values)
{
    // Writes straight into the command's own packet, past SetResponseData. It is cleared first,
    // and the error code is added here so that callers list only the payload.
    ProtocolPacket* packet = command.GetResponsePacket();
    packet->Clear();
    packet->Set("errorcode", L"0");
    for (const auto& [key, value] : values)
        packet->Set(key, value);
    return command.ParseResponse();
}

TEST(CommandAnswers, StartVideoModeReadsGroupsOfFourAfterAPositiveCount)
{
    FakeHost host;
    // Both the count and the columns behind it matter. A count of 0 hides the two groups that
    // follow, and a count of 2 without columns gives none. In the last line three columns are one
    // short of a group; they are dropped and the answer still succeeds.
    const struct {
        std::string line;
        int32_t records;
    } cases[] = {
        {"startvideomode;0;0;a;1;2;3;b;4;5;6", 0},
        {"startvideomode;0;2;a;1;2;3;b;4;5;6", 2},
        {"startvideomode;0;2", 0},
        {"startvideomode;0;5;a;1;2", 0},
    };
    for (const auto& c : cases) {
        CommandStartVideoMode command(nullptr);
        ASSERT_TRUE(Answer(command, c.line)) << c.line;
        EXPECT_EQ(c.records, command.GetGhostTournamentInfos().GetQuantity()) << c.line;
    }
    CommandStartVideoMode command(nullptr);
    ASSERT_TRUE(Answer(command, "startvideomode;0;2;first;11;3;1;second;12;4;2"));
    // The second group is checked because a wrong group width would show there first:
    // second;12;4;2 is name, tournament, track and weather.
    const GhostTournamentInfo& second = *command.GetGhostTournamentInfos()[1];
    EXPECT_EQ(L"second", second.GetName());
    EXPECT_EQ(12, second.GetTournamentId());
    EXPECT_EQ(4, second.GetTrackId());
    EXPECT_EQ(2, second.GetWeatherId());
}

TEST(CommandAnswers, StartTournamentModeFillsTheTournament)
{
    FakeHost host;
    CommandStartTournamentMode command(nullptr);
    // The message before any answer; the first column, "go", replaces it below.
    EXPECT_EQ(L"ok", command.GetMessage());
    // Behind the message come a 5 that is not checked, the name, the playable flag 1, the start
    // state 2, the title, track 3, weather 4, tournament 9 and two times, of which the second is
    // the stop time.
    ASSERT_TRUE(Answer(command, "starttournamentmode;0;go;5;Cup;1;2;Title;3;4;9;20100101000000;20100102000000"));
    EXPECT_EQ(L"go", command.GetMessage());
    GhostTournamentInfo* info = command.GetGhostTournamentInfo();
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(L"Cup", info->GetName());
    EXPECT_TRUE(info->IsPlayable());
    EXPECT_EQ(2, info->GetStartState());
    EXPECT_EQ(L"Title", info->GetTitle());
    EXPECT_EQ(3, info->GetTrackId());
    EXPECT_EQ(4, info->GetWeatherId());
    EXPECT_EQ(9, info->GetTournamentId());
    EXPECT_STREQ("20100102000000", info->GetStopTime().GetText());
}

TEST(CommandAnswers, GetGhostNeedsThreeColumns)
{
    FakeHost host;
    CommandGetGhost two(nullptr, 1, L"", 3, 1);
    // Only two columns, x and RACE. In the next answer the closing semicolon alone adds a third,
    // empty one, which is enough: the race text is read and the ranks stay empty.
    EXPECT_FALSE(Answer(two, "getghost;0;x;RACE"));
    CommandGetGhost empty(nullptr, 1, L"", 3, 1);
    ASSERT_TRUE(Answer(empty, "getghost;0;x;RACE;"));
    EXPECT_EQ(0, empty.GetGhostRanks().GetQuantity());
    EXPECT_STREQ("RACE", empty.GetRaceText().GetText());
    CommandGetGhost rows(nullptr, 1, L"", 3, 1);
    // The outer parentheses hold the whole list in one column. In each row the second value is the
    // player's name and the third the time.
    ASSERT_TRUE(Answer(rows, "getghost;0;x;RACE;((1,ann,61000,0.5,gold),(2,bob,62000,0,silver))"));
    ASSERT_EQ(2, rows.GetGhostRanks().GetQuantity());
    EXPECT_EQ(L"bob", rows.GetGhostRanks()[1]->GetPlayerName());
    EXPECT_EQ(62000, rows.GetGhostRanks()[1]->GetTime());
}

TEST(CommandAnswers, GhostRankingReadsOneOrTwoLists)
{
    FakeHost host;
    CommandGetGhostRanking none(nullptr, 3, 1, 10);
    EXPECT_FALSE(Answer(none, "getranking;0"));
    CommandGetGhostRanking one(nullptr, 3, 1, 10);
    // One list fills the first ranking and leaves the second empty. CommandGetRanking further down
    // is fed the same word but another layout, with one row in each column.
    ASSERT_TRUE(Answer(one, "getranking;0;((1,a,5,0,e))"));
    EXPECT_EQ(1, one.GetFirstRanking().GetQuantity());
    EXPECT_EQ(0, one.GetSecondRanking().GetQuantity());
    CommandGetGhostRanking both(nullptr, 3, 1, 10);
    ASSERT_TRUE(Answer(both, "getranking;0;((1,a,5,0,e));((1,b,6,0,e),(2,c,7,0,e))"));
    EXPECT_EQ(2, both.GetSecondRanking().GetQuantity());
}

TEST(CommandAnswers, UncheckedGamesByTokenCountAndNeverTheLastColumn)
{
    FakeHost host;
    CommandGetUncheckedGames command(2, 1, 50, 10, 9);
    // Five columns go in and three jobs come out, b, c and d. The entry e is well formed and is
    // left out only because of its place.
    ASSERT_TRUE(Answer(command, "getuncheckedgames;0;"
                                "a,1,2;"               // 3 tokens: no job
                                "b,61000,42,QUJD;"     // 4 tokens
                                "c,62000,43,QUJE,7;"   // 5 tokens
                                "d,63000,5,6,44,QUJF,8;"
                                "e,64000,45,QUJG,9")); // the last column
    ASSERT_EQ(3, command.GetJobs().GetQuantity());
    const ValidationJob& four = *command.GetJobs()[0];
    EXPECT_EQ(L"b", four.GetNick());
    EXPECT_EQ(61000, four.GetFinalTime());
    // Four or five tokens have no room for the two extra numbers, so they stay at -1.
    EXPECT_EQ(-1, four.GetExtraA());
    EXPECT_EQ(-1, four.GetExtraB());
    EXPECT_EQ(42, four.GetCredit());
    EXPECT_STREQ("QUJD", four.GetRaceDataText().GetText());
    // The last of the four tokens, QUJD, also serves as the position. It is not a number and reads
    // as 0, so 0 is no real place here.
    EXPECT_EQ(0, four.GetRankingPosition()); // token 3 read a second time
    const ValidationJob& five = *command.GetJobs()[1];
    EXPECT_EQ(43, five.GetCredit());
    EXPECT_STREQ("QUJE", five.GetRaceDataText().GetText());
    EXPECT_EQ(7, five.GetRankingPosition());
    const ValidationJob& seven = *command.GetJobs()[2];
    // In seven tokens the extra numbers 5 and 6 sit behind the time and push the rest back by two:
    // counted from 0, credit 44 is token 4, the race data token 5 and the position 8 token 6.
    EXPECT_EQ(5, seven.GetExtraA());
    EXPECT_EQ(6, seven.GetExtraB());
    EXPECT_EQ(44, seven.GetCredit());
    EXPECT_EQ(8, seven.GetRankingPosition());

    // Six tokens already carry the two extra numbers.
    CommandGetUncheckedGames six(2, 1, 50, 10, 9);
    // The word "end" only fills the last column, which gives no job; without it the single job
    // would be lost.
    ASSERT_TRUE(Answer(six, "getuncheckedgames;0;f,65000,5,6,46,QUJH;end"));
    ASSERT_EQ(1, six.GetJobs().GetQuantity());
    EXPECT_EQ(5, six.GetJobs()[0]->GetExtraA());
    EXPECT_EQ(6, six.GetJobs()[0]->GetExtraB());
    EXPECT_EQ(46, six.GetJobs()[0]->GetCredit());
    EXPECT_STREQ("QUJH", six.GetJobs()[0]->GetRaceDataText().GetText());
}

TEST(CommandAnswers, AchievementsRaiseFortyFourAndDropThirtyNines)
{
    FakeHost host;
    // Created before the answer is parsed, since the warning counted below is written during
    // parsing.
    LogCapture log;
    CommandGetAchievements command(nullptr, L"");
    // Four columns: a text, number pairs, the tournament rows and the records. The third value of
    // a tournament row, 100, 200 or 300, is what the rows are compared by.
    ASSERT_TRUE(Answer(command, "getachievements;0;(hello);((1,2),(3,4));("
                                "(44,1,100,0,0),(39,2,100,0,0),(39,3,200,0,0),(39,4,200,0,0),(5,5,300,0,0),"
                                "(6,6,300,0,0),(39,7,300,0,0));((1,2,3,4,5,6))"));
    // The parentheses around the text column are not part of the text.
    EXPECT_EQ(L"hello", command.GetAchievementText());
    ASSERT_EQ(2, command.GetAchievementPairs().GetQuantity());
    EXPECT_EQ(4, command.GetAchievementPairs()[1][1]);
    const TournamentAchievementList& list = command.GetTournamentAchievements();
    // 100: the 39 gives way to the 44 (stored as 45); 200: of two 39s the last
    // stays; 300: both others stay (logged once), the 39 goes.
    ASSERT_EQ(4, list.GetQuantity());
    // Of seven rows those with the second values 1, 4, 5 and 6 remain, in the order of the answer.
    // The second value is therefore enough to tell which row was kept.
    EXPECT_EQ(45, list[0][0]);
    EXPECT_EQ(4, list[1][1]);
    EXPECT_EQ(5, list[2][1]);
    EXPECT_EQ(6, list[3][1]);
    // Dropping a 39 is silent; the one entry comes from the two other rows for 300.
    EXPECT_EQ(1, log.Count("CommandGetAchievements::ParseResponse: duplicated tournament achievements found"));
    ASSERT_EQ(1, command.GetAchievementRecords().GetQuantity());
    EXPECT_EQ(6, command.GetAchievementRecords()[0][5]);
}

TEST(CommandAnswers, AMillionTournamentAchievementsAreSortedOutInOnePass)
{
    FakeHost host;
    // The text and pair columns are left empty, so the list opened here lands in the third column.
    std::string line = "getachievements;0;;;(";
    const int32_t count = 1000000;
    // The longest entry, (39,0,499999,0,0) with its comma, has 18 characters, so 20 for each
    // avoids copying the growing text.
    line.reserve(static_cast<size_t>(count) * 20);
    // Entries come in pairs that share the number i / 2: entry 0 is (1,0,0,0,0) and entry 1 is
    // (39,0,0,0,0), then 1 for entries 2 and 3, and so on.
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            line += ",";
        // Every second entry is a 39 repeating the entry before it.
        line += "(" + std::string(i % 2 == 1 ? "39" : "1") + ",0," + std::to_string(i / 2) + ",0,0)";
    }
    line += ")";
    CommandGetAchievements command(nullptr, L"");
    // No time limit is checked. Comparing each entry with every other would take about half a
    // trillion steps at this size, which would show as a run that hardly ends.
    ASSERT_TRUE(Answer(command, line));
    const TournamentAchievementList& list = command.GetTournamentAchievements();
    ASSERT_EQ(count / 2, list.GetQuantity());
    EXPECT_EQ(1, list[count / 2 - 1][0]);
    // Entry 999998 is the last one kept: it starts with 1 and carries 999998 / 2 = 499999, which
    // is also its index in the list.
    EXPECT_EQ(count / 2 - 1, list[count / 2 - 1][2]);
}

TEST(CommandAnswers, RegisterDataNeedsFourteenColumns)
{
    FakeHost host;
    const std::string thirteen = "getregisterdata;0;a@b.c;1;Ann;Berg;1990-03-31;3;1234;7;1;1990-03-31;x;Str;5";
    CommandGetRegisterData short_(nullptr);
    // Thirteen columns are accepted but nothing is stored, so a caller cannot tell from the result
    // that the data is missing. The named form below fails instead.
    ASSERT_TRUE(Answer(short_, thirteen));
    EXPECT_EQ(L"", short_.GetRegistrationData().email);
    CommandGetRegisterData full(nullptr);
    ASSERT_TRUE(Answer(full, thirteen + ";Ort"));
    const RegistrationData& data = full.GetRegistrationData();
    EXPECT_EQ(L"a@b.c", data.email);
    EXPECT_FALSE(data.female);
    EXPECT_EQ(L"Ann", data.firstName);
    EXPECT_EQ(3, data.country);
    EXPECT_EQ(L"1234", data.zipCode);
    EXPECT_EQ(7, data.location);
    // The birthday 1990-03-31 is split into texts, not numbers, so the leading zero of the month
    // stays.
    EXPECT_EQ(L"03", data.birthMonth);
    EXPECT_EQ(L"31", data.birthDay);
    EXPECT_EQ(L"Ort", data.place);

    // Only a male flag of exactly 1 means male.
    const struct {
        const char* male;
        bool female;
    } flags[] = {{"1", false}, {"0", true}, {"2", true}, {"-1", true}};
    // The values 2 and -1 are in the list because a plain test for non-zero would take them for
    // male.
    for (const auto& f : flags) {
        CommandGetRegisterData command(nullptr);
        ASSERT_TRUE(Answer(command, std::string("getregisterdata;0;a@b.c;") + f.male +
                                        ";Ann;Berg;1990-03-31;3;1234;7;1;1990-03-31;x;Str;5;Ort"));
        EXPECT_EQ(f.female, command.GetRegistrationData().female) << f.male;
    }
}

TEST(CommandAnswers, PropertiesKeepControlsApart)
{
    FakeHost host;
    CommandGetProperty command(nullptr, "controls");
    // The pair named controls goes to its own field and not into the list, and the empty column is
    // passed over, so one property is left.
    ASSERT_TRUE(Answer(command, "getproperty;0;(controls,1 2 3);;(country,49)"));
    EXPECT_STREQ("controls", command.GetControls().name.GetText());
    EXPECT_STREQ("1 2 3", command.GetControls().value.GetText());
    ASSERT_EQ(1, command.GetProperties().GetQuantity());
    EXPECT_STREQ("country", command.GetProperties()[0].name.GetText());
    EXPECT_STREQ("49", command.GetProperties()[0].value.GetText());
}

TEST(CommandAnswers, NewGameNeedsTwoColumns)
{
    FakeHost host;
    CommandNewGame one(nullptr, 3, 1);
    // The game id alone is not enough; the time to expiry must come with it.
    EXPECT_FALSE(Answer(one, "newgame;0;17"));
    CommandNewGame two(nullptr, 3, 1);
    ASSERT_TRUE(Answer(two, "newgame;0;17;900000"));
    EXPECT_EQ(17, two.GetGameId());
    EXPECT_DOUBLE_EQ(900000.0, two.GetTimeToExpiry());
}

TEST(CommandAnswers, SendGameKeepsTheMessageAndLaterTexts)
{
    FakeHost host;
    CommandSendGame command(nullptr, 1, "d", 2, RunStatistics());
    // The first column is the message and the last two become the texts. Neither the 5 nor the
    // empty column turns up among them.
    ASSERT_TRUE(Answer(command, "sendgame;0;stored;5;;first;second"));
    EXPECT_EQ(L"stored", command.GetMessage());
    ASSERT_EQ(2u, command.GetTexts().size());
    EXPECT_EQ(L"second", command.GetTexts()[1]);
    CommandSendGame empty(nullptr, 1, "d", 2, RunStatistics());
    // Without any column the answer fails although its error code is 0.
    EXPECT_FALSE(Answer(empty, "sendgame;0"));
}

TEST(CommandAnswers, PositionalAnswersLeaveNamedOnlyFieldsAlone)
{
    FakeHost host;
    CommandLogin login(nullptr, L"n", "p", false, "v", "l", "e", "i", "h", 2);
    // The line is accepted, but "hello" and "there" reach no field: message and nickname stay
    // empty and the chat id keeps its -1. In the same way the quick tournament below ignores its 5
    // and 6.
    ASSERT_TRUE(Answer(login, "login;0;hello;there"));
    EXPECT_EQ(L"", login.GetMessage());
    EXPECT_EQ(L"", login.GetNickname());
    EXPECT_EQ(-1, login.GetChatId());
    CommandSelectQuickTournament quick(nullptr, "1");
    ASSERT_TRUE(Answer(quick, "selectquicktournament;0;5;6"));
    EXPECT_EQ(0, quick.GetTournamentId());
}

TEST(CommandAnswers, RankingStatisticsAndReplayReadTheirColumnsWithoutNamedValues)
{
    FakeHost host;
    CommandGetRanking ranking(nullptr, 10, 9, true, L"n");
    ASSERT_TRUE(Answer(ranking, "getranking;0;((ann,e,1),1,90,0,0,0,0,0);((bob,e,2),2,80,0,0,0,0,0)"));
    ASSERT_EQ(2, ranking.GetRanks().GetQuantity());
    EXPECT_EQ(L"bob", ranking.GetRanks()[1]->GetPlayerInfo()->GetNick());
    CommandGetRanking none(nullptr, 10, 9, true, L"n");
    // An answer without columns is a valid, empty ranking here, while CommandGetGhostRanking fails
    // on the very same line.
    ASSERT_TRUE(Answer(none, "getranking;0"));
    EXPECT_EQ(0, none.GetRanks().GetQuantity());

    // The change mark, the sort mode, the player's own line (may be empty), one column a match.
    CommandGetPlayerStats stats(nullptr, 1, L"n", "", 2, 10);
    ASSERT_TRUE(Answer(stats, "getplayerstats;0;20100315120000;2;((a,e,1),4,0,0,0,0,0,0);"
                              "(1,7,20100315120000,3,0,0,0,1);(1,6,20100315110000,3,0,0,0,1)"));
    EXPECT_STREQ("20100315120000", stats.GetLastChange().GetText());
    EXPECT_EQ(2, stats.GetSortMode());
    ASSERT_NE(nullptr, stats.GetRankInfo());
    EXPECT_EQ(L"a", stats.GetRankInfo()->GetPlayerInfo()->GetNick());
    ASSERT_EQ(2, stats.GetMatches().GetQuantity());
    // Matches keep the order of their columns, 7 before 6; the match id is the second value of
    // each.
    EXPECT_EQ(6, stats.GetMatches()[1]->GetMatchId());
    CommandGetPlayerStats bare(nullptr, 1, L"n", "", 1, 1);
    ASSERT_TRUE(Answer(bare, "getplayerstats;0;x;1;"));
    // An empty player line leaves a null pointer, not an empty object, so users of GetRankInfo
    // have to check it.
    EXPECT_EQ(nullptr, bare.GetRankInfo());
    EXPECT_EQ(0, bare.GetMatches().GetQuantity());

    CommandGetReplayData replay(nullptr, 1);
    ASSERT_TRUE(Answer(replay, "getreplaydata;0;1,(1,a,b,c)"));
    ASSERT_NE(nullptr, replay.GetMatchReplayData());
    EXPECT_EQ(1, replay.GetMatchReplayData()->GetPlayers().GetQuantity());
    CommandGetReplayData empty(nullptr, 1);
    ASSERT_TRUE(Answer(empty, "getreplaydata;0;"));
    // An empty column is a success without data, so the pointer must be checked here too.
    EXPECT_EQ(nullptr, empty.GetMatchReplayData());
}

TEST(CommandAnswers, PrivateTournamentsAndTheirRows)
{
    FakeHost host;
    CommandGetPrivateTournament single(nullptr, 5);
    ASSERT_TRUE(Answer(single, "getprivatetournament;0;Name;Second;1;2;3;((1,a,5,0,e),(2,b,6,0,e));((1,9),(2))"));
    EXPECT_EQ(L"Name", single.GetTournament().name);
    EXPECT_EQ(3, single.GetTournament().value3);
    // The option number is the second value of the pair (1,9), as 7 is in (1,7) below.
    EXPECT_EQ(9, single.GetTournament().optionNumber);
    EXPECT_EQ(1, single.GetTournament().optionFlag);
    EXPECT_EQ(2, single.GetTournament().entries.GetQuantity());
    CommandGetActivePt active(nullptr);
    // Both tournaments sit in one column, each in its own parentheses with the options last. The
    // second row ends in a comma, so its options are empty and the option number stays -1.
    ASSERT_TRUE(Answer(active, "getactivept;0;((4,One,1,2,First,((1,7))),(5,Two,3,4,Second,))"));
    ASSERT_EQ(2u, active.GetTournaments().size());
    EXPECT_EQ(4, active.GetTournaments()[0].id);
    EXPECT_EQ(7, active.GetTournaments()[0].optionNumber);
    EXPECT_EQ(L"Second", active.GetTournaments()[1].secondName);
    EXPECT_EQ(-1, active.GetTournaments()[1].optionNumber);
}

TEST(CommandAnswers, NamedValueAnswers)
{
    FakeHost host;
    // Replaced before the first command is built; all answers in this test are given by key.
    host.protocol.reset(new NamedProtocol());

    CommandLogin login(nullptr, L"n", "p", false, "v", "l", "e", "i", "h", 2);
    ASSERT_TRUE(AnswerNamed(login, {{"message", L""}, {"message2", L"second"}, {"showagb", L"1"},
                                    {"nickname", L"Nick"}, {"myrank", L"((Nick,gold,1),3,4,0,0,5,6,7)"},
                                    {"balance_ap", L"10"}, {"balance_credits", L"20"}, {"xmppid", L"99"}}));
    // An empty message is passed over, so the second one stands alone without a separator. Further
    // down both are filled and are joined by two line-break tags.
    EXPECT_EQ(L"second", login.GetMessage());
    EXPECT_EQ(1, login.GetTermsFlag());
    EXPECT_EQ(L"Nick", login.GetNickname());
    // Index 0 is the first number behind the player group of "myrank", here 3.
    EXPECT_EQ(3, login.GetRank()->GetInteger(0));
    EXPECT_EQ(20, login.GetAccount()->GetCredits());
    EXPECT_EQ(99, login.GetChatId());
    CommandLogin both(nullptr, L"n", "p", false, "v", "l", "e", "i", "h", 2);
    ASSERT_TRUE(AnswerNamed(both, {{"message", L"first"}, {"message2", L"second"}}));
    EXPECT_EQ(L"first<br/><br/>second", both.GetMessage());
    // The chat id is sent under the key "xmppid"; this answer lacks it, and -1 remains.
    EXPECT_EQ(-1, both.GetChatId());

    CommandSelectQuickTournament quick(nullptr, "1");
    ASSERT_TRUE(AnswerNamed(quick, {{"tournamentid", L"5"}, {"trackid", L"6"}, {"weatherid", L"2"},
                                    {"mode", L"1"}, {"class", L"3"}}));
    // The same command kept 0 when its numbers came by position; only the keys fill it.
    EXPECT_EQ(5, quick.GetTournamentId());
    EXPECT_EQ(3, quick.GetClass());

    CommandGetPlayerStats stats(nullptr, 1, L"n", "", 0, 10);
    ASSERT_TRUE(AnswerNamed(stats, {{"lastchange", L"20100315120000"}, {"sortmode", L"2"},
                                    {"r0", L"((a,e,1),1,0,0,0,0,0,0)"}, {"r1", L"((b,e,1),2,0,0,0,0,0,0)"},
                                    {"matchinfo0", L"1,2,20100315120000,3,0,0,0,1"}}));
    EXPECT_EQ(2, stats.GetSortMode());
    // Two rows arrive but there is one rank info, and it holds the later row, r1. The match in
    // "matchinfo0" has no parentheses around it, unlike in the positional form.
    EXPECT_EQ(L"b", stats.GetRankInfo()->GetPlayerInfo()->GetNick());
    EXPECT_EQ(1, stats.GetMatches().GetQuantity());

    // Named ranking answers: each value but the last stands for a row that
    // must come as "r<i>"; a missing one fails the answer.
    const struct {
        std::vector<std::pair<const char*, std::wstring>> values;
        bool complete;
        int32_t rows;
    } rankings[] = {
        {{{"0", L"x"}, {"1", L"y"}, {"r0", L"((a,e,1),1,0,0,0,0,0,0)"}}, true, 1},
        {{{"0", L"x"}, {"1", L"y"}, {"2", L"z"}, {"r0", L"((a,e,1),1,0,0,0,0,0,0)"}}, false, 2},
        {{{"0", L"x"}, {"1", L"y"}, {"2", L"z"}}, false, 1},
    };
    // Keys 0 and 1 make one row due, and r0 is there. Keys 0 to 2 make two due: with r0 alone
    // reading stops at r1, without it already at r0. The missing row still adds an entry, hence 2
    // and 1 rows in the failed answers.
    for (const auto& r : rankings) {
        CommandGetRanking ranking(nullptr, 10, 9, true, L"n");
        EXPECT_EQ(r.complete, AnswerNamed(ranking, r.values)) << r.rows;
        EXPECT_EQ(r.rows, ranking.GetRanks().GetQuantity()) << r.rows;
    }

    CommandGetReplayData replay(nullptr, 1);
    ASSERT_TRUE(AnswerNamed(replay, {{"replaydata", L"1,(4,s,a,i)"}}));
    ASSERT_NE(nullptr, replay.GetMatchReplayData());
    EXPECT_EQ(1, replay.GetMatchReplayData()->GetPlayers().GetQuantity());

    CommandRegister reg(nullptr, RegistrationData(), L"n", "p", false, "e", "l", "h", "i");
    ASSERT_TRUE(AnswerNamed(reg, {{"message", L"welcome"}}));
    EXPECT_EQ(L"welcome", reg.GetMessage());

    CommandGetProperty property(nullptr, "x");
    // By key the name of the property is the key itself; "controls" is kept out of the list here
    // as well.
    ASSERT_TRUE(AnswerNamed(property, {{"controls", L"1 2"}, {"country", L"49"}}));
    EXPECT_STREQ("1 2", property.GetControls().value.GetText());
    ASSERT_EQ(1, property.GetProperties().GetQuantity());

    CommandGetRegisterData missing(nullptr);
    // Missing keys fail the answer, so here a false result does show that the data is incomplete.
    EXPECT_FALSE(AnswerNamed(missing, {{"firstname", L"Ann"}, {"lastname", L"Berg"}}));
    // Only a male flag of exactly 1 means male here too.
    const struct {
        const wchar_t* male;
        bool female;
    } flags[] = {{L"1", false}, {L"0", true}, {L"2", true}};
    for (const auto& f : flags) {
        CommandGetRegisterData named(nullptr);
        EXPECT_TRUE(AnswerNamed(named, {{"firstname", L"Ann"}, {"lastname", L"Berg"}, {"email", L"a@b.c"},
                                        {"male", f.male}, {"birthday", L"1990-03-31"}, {"fk_country", L"3"},
                                        {"zipcode", L"1234"}, {"street", L"Str"}, {"streetnumber", L"5"},
                                        {"place", L"Ort"}, {"infomode", L"1"}, {"location", L"7"},
                                        {"optional_fields", L"x"}}));
        EXPECT_EQ(f.female, named.GetRegistrationData().female);
    }
}

TEST(CommandAnswers, RegisterErrorPredicates)
{
    FakeHost host;
    CommandRegister command(nullptr, RegistrationData(), L"n", "p", false, "e", "l", "h", "i");
    // The number in a predicate's name does not follow from the code: 305 belongs to 5, but 308 to
    // 10 and 35 to 9.
    command.SetErrorCode(305);
    EXPECT_TRUE(command.IsRegisterError5());
    EXPECT_FALSE(command.IsRegisterError1());
    command.SetErrorCode(308);
    EXPECT_TRUE(command.IsRegisterError10());
    command.SetErrorCode(35);
    EXPECT_TRUE(command.IsRegisterError9());
}

TEST(CommandAnswers, QueryPlayersFillsOnlyTheListsItHas)
{
    FakeHost host;
    CommandQueryPlayers command(nullptr, L"b", 3, 1);
    Array<Ptr<GhostRankInfo>> first;
    Array<Ptr<GhostRankInfo>> second;
    // This overload reads the answer the command already holds, so it fails as long as none has
    // been set.
    EXPECT_FALSE(command.ParseResponse(first, second));
    ASSERT_TRUE(Answer(command, "queryplayers;0;((1,bob,5,0,e),(2,bo,6,0,e))"));
    ASSERT_TRUE(command.ParseResponse(first, second));
    EXPECT_EQ(2, first.GetQuantity());
    // The answer has a single column; the second list stays empty and the call still succeeds.
    EXPECT_EQ(0, second.GetQuantity());
}

TEST(CommandAnswers, PollDataKeepsGoodBlocksAndLogsBadOnes)
{
    FakeHost host;
    LogCapture log;
    CommandBroadcastPollData command(nullptr, L"ed", 1);
    std::vector<BroadcastUserData> blocks;
    EXPECT_FALSE(command.ParseResponse(blocks));
    // Three columns, counted from 0 in the log: a good block, an empty one and a block with two
    // values. The bad block is left out without failing the call.
    ASSERT_TRUE(Answer(command, "tvgetnewdata;0;(4,-1268654400000,2000,2000,abc);;(5,6)"));
    ASSERT_TRUE(command.ParseResponse(blocks));
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(4, blocks[0].userId);
    // The time stamp may be negative and does not fit into 32 bits.
    EXPECT_EQ(-1268654400000LL, blocks[0].timestamp);
    EXPECT_STREQ("abc", blocks[0].data.GetText());
    EXPECT_EQ(1, log.Count("bad BroadcastUserData in column 2"));
    // The empty column between them is skipped, not taken for a bad block.
    EXPECT_EQ(0, log.Count("bad BroadcastUserData in column 1"));
}

TEST(CommandAnswers, BroadcastTuples)
{
    BroadcastUserData block;
    // The fifth value is a group of its own: its inner comma does not split it and its parentheses
    // stay in the text. The sixth value is surplus and ignored, while three values further down
    // are too few.
    EXPECT_TRUE(block.Parse("(1,9000000000,3,4,(x,y),extra)"));
    EXPECT_EQ(9000000000LL, block.timestamp);
    EXPECT_STREQ("(x,y)", block.data.GetText());
    EXPECT_FALSE(BroadcastUserData().Parse("(1,2,3)"));
    BroadcastListEntry entry;
    // Here seven values are needed, and the same entry form with six is refused below. The name is
    // read as wide text and keeps its umlaut.
    ASSERT_TRUE(entry.Parse(L"(7,1268654400000,J\u00fcrg,1,2,3,app)"));
    EXPECT_EQ(7, entry.first);
    EXPECT_EQ(1268654400000LL, entry.timestamp);
    EXPECT_EQ(L"J\u00fcrg", entry.name);
    // The name counts only the numbers: this is the sixth value of the entry, behind two numbers
    // that follow the nick.
    EXPECT_EQ(3, entry.fourth);
    EXPECT_STREQ("app", entry.text.GetText());
    EXPECT_FALSE(BroadcastListEntry().Parse(L"(7,1,n,1,2,3)"));
}

TEST(CommandAnswers, BroadcastListTakesGoodEntriesUpToItsLimit)
{
    FakeHost host;
    LogCapture log;
    CommandBroadcastList command(nullptr, L"ed", 3, 1);
    std::vector<BroadcastListEntry> entries;
    EXPECT_FALSE(command.ParseResponse(entries));
    // An entry without user, time stamp or nick cannot be followed.
    ASSERT_TRUE(Answer(command, "tvgetbroadcasts;0;(7,1268654400000,ann,3,1,55,QUJD);;(0,5,bob,3,1,5,x);"
                                "(8,0,cleo,3,1,5,x);(9,5,,3,1,5,x);(9,5)"));
    // Six columns, counted from 0: ann is 0 and the empty one is 1. Columns 2 to 5 fail by user 0,
    // time stamp 0, an empty nick and only two values. They are left out and the call still
    // succeeds.
    ASSERT_TRUE(command.ParseResponse(entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(7, entries[0].first);
    EXPECT_EQ(1268654400000LL, entries[0].timestamp);
    EXPECT_EQ(L"ann", entries[0].name);
    EXPECT_EQ(55, entries[0].fourth);
    EXPECT_STREQ("QUJD", entries[0].text.GetText());
    for (int column : {2, 3, 4, 5})
        EXPECT_EQ(1, log.Count("bad broadcast in column " + std::to_string(column))) << column;
    EXPECT_EQ(0, log.Count("bad broadcast in column 1"));

    CommandBroadcastList many(nullptr, L"ed", 3, 1);
    std::string line = "tvgetbroadcasts;0";
    // Offers twelve good entries, two more than are taken. The first ten stay in order, so the
    // last one listed is user 10.
    for (int user = 1; user <= 12; ++user)
        line += ";(" + std::to_string(user) + ",100,n" + std::to_string(user) + ",3,1,5,x)";
    ASSERT_TRUE(Answer(many, line));
    std::vector<BroadcastListEntry> listed;
    ASSERT_TRUE(many.ParseResponse(listed));
    ASSERT_EQ(static_cast<size_t>(CommandBroadcastList::kMostEntries), listed.size());
    EXPECT_EQ(10, listed.back().first);
}

TEST(CommandAnswers, SendDataWithoutDurationIsLoggedAndBuilt)
{
    FakeHost host;
    LogCapture log;
    // The constructor itself writes the log line, so the capture has to exist before the command
    // does.
    CommandBroadcastSendData command(nullptr, 1, L"n", 0, 0, "k");
    EXPECT_TRUE(log.Contains("CommandBroadcastSendData() packetDuration = 0"));
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    // A duration of 0 is logged but not refused: the request is still built and carries it.
    EXPECT_NE(std::string::npos, std::string(bytes.begin(), bytes.end()).find("duration=0"));
}

} // namespace CommandAnswersTestLocal
