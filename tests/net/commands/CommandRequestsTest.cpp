/*
 * Checks the text that protocol commands put on the wire and the type records they report, without
 * sending anything. A table pairs a factory with an expected request line and type name; a loop
 * builds a command from each row, renders it through RequestText and compares both. Registration
 * supplies the personal data shared by the account rows. Two smaller tests cover the conversion of
 * a typed ghost time to milliseconds and the lookup of type records by name.
 */
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/AchievementCommands.h"
#include "net/commands/CommandAuthorize.h"
#include "net/commands/GameCommands.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/commands/ValidationCommands.h"
#include "core/codecs/MessageCheckHash.h"
#include "core/objects/Rtti.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace CommandRequestsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Copies the request bytes unchanged into a string, so comparisons are made on the encoded form. A
// wide ä must therefore show up as the two UTF-8 bytes C3 A4, and a zero byte inside the request
// would not cut the text short.
std::string RequestText(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Varies only the birth month and day, because the request joins them with the year into one
// birthday. In the table, month 3 with an empty day gives 1990-03-31, an empty month with day 5
// gives 1990-12-05, and 12 with 24 gives 1990-12-24. A one-digit part is padded to two digits.
RegistrationData Registration(const wchar_t* month, const wchar_t* day)
{
    RegistrationData data;
    data.firstName = L"Ann";
    data.lastName = L"Berg";
    data.email = L"a@b.c";
    data.birthYear = L"1990";
    data.birthMonth = month;
    data.birthDay = day;
    data.street = L"Hauptstr";
    data.streetNumber = L"5";
    data.place = L"Ort";
    data.zipCode = L"1234";
    data.infoMode = L"1";
    data.optionalFields = L"x";
    data.country = 3;
    data.location = 7;
    return data;
}

struct Case {
    // Expected name in the type record, compared in full. The prefix differs between rows, and
    // several commands expect the base name Ro3.ProtocolCommand, so the name cannot be derived
    // from the C++ class.
    const char* type;
    // Returns a new object that the caller has to delete. The functions that capture do so by
    // reference, so they may be called only while the locals of the test are alive.
    std::function<ProtocolCommand*()> make;
    // Expected request in its escaped form. A reserved character inside a value becomes a
    // backslash and its decimal code: a=b is sent as a\61b and "hi; there" as "hi\59 there".
    // Commas, brackets and @ stay as they are.
    std::string line;
};

// Compares whole lines, so a missing key, an extra key or a changed order fails the row. A failed
// row does not stop the loop, so one run reports all rows that differ.
TEST(CommandRequests, EveryCommandSendsItsKeysInOrder)
{
    // No command takes the host as an argument. It is made first and lives to the end of the test
    // because the protocol talks through the current host.
    FakeHost host;
    // A null owner is enough, since the commands are built, rendered and destroyed but not sent,
    // so no answer comes back for a state to handle.
    StateMachineState* owner = nullptr;
    RunStatistics stats;
    // The six values all differ, so two swapped statistics would change the line.
    stats.fpsSum = 1;
    stats.fpsSum2 = 2;
    stats.fpsCount = 3;
    stats.physSum = 4;
    stats.physSum2 = 5;
    stats.physCount = 6;
    AchievementPairList pairs;
    pairs.Append({4, 10});
    pairs.Append({7, -2});
    // Computed from the credit passed in the row, 9, and the exact achievements text, so a change
    // to either there needs the same change here. The signed cast matters because a hash with the
    // top bit set is sent as a negative number. As the expectation calls the hash function too,
    // the row checks what goes in and how it is printed, not the hash itself.
    const std::string ahash = std::to_string(static_cast<int32_t>(MessageCheckHash(9, "(4,10),(7,-2)")));
    RegistrationData noLocation = Registration(L"12", L"24");
    noLocation.country = 0;
    noLocation.location = 0;
    // Registration asks the country whether to send the location; the edit
    // form asks the location itself.
    RegistrationData countryOnly = Registration(L"12", L"24");
    // Country 3 with location 0: CommandRegister sends location=0, while CommandSetRegisterData
    // leaves the key out.
    countryOnly.location = 0;
    // The reverse, country 0 with location 7: CommandRegister drops the location and
    // CommandSetRegisterData sends location=7. Together the two records would expose either
    // command testing the other's field.
    RegistrationData locationOnly = Registration(L"12", L"24");
    locationOnly.country = 0;
    // Argument types choose the constructor. CommandNewGame(owner, 3, 4) takes track and weather,
    // while (owner, 8, true) takes a private tournament and (owner, 8, false) an ordinary one;
    // writing 1 for true would select the first form. For ghosts, the mode decides about the text:
    // modes 0, 1 and 2 send no parameter in these rows, mode 4 sends it as it stands and mode 5
    // turns it into milliseconds. Friend lists of unequal length, two entries against one, leave
    // only the bare command.
    const Case cases[] = {
        {"Commands.CommandAuthorize",
         [] { return new CommandAuthorize("ed", "de", L"n", "pw", "vh", 5, 6, "", "", "", {}, L"u"); },
         "command=authorize&clientedition=ed&language=de&nickname=n&password=pw&versionhash=vh&sessionid=5"
         "&timestamp=6&username=u"},
        {"Commands.CommandLogin",
         [&] { return new CommandLogin(owner, L"N\u00e4", "pw", true, "vh", "de", "ed", "inst", "HW", 2); },
         "command=login&nick=N\xc3\xa4&password=pw&developer=1&versionhash=vh&language=de&edition=ed"
         "&installationid=inst&hardwareinfo=HW&physicsversion=2"},
        {"Commands.CommandLogout", [&] { return new CommandLogout(owner); }, "command=logout"},
        {"Commands.CommandRegister",
         [&] {
             // Country and location are both set in this record, so location=7 is expected between
             // optional_fields and clientedition. The true flag is sent as male=1.
             return new CommandRegister(owner, Registration(L"3", L""), L"nick", "pw", true, "ed", "de", "HW", "inst");
         },
         "command=register&nick=nick&pass=pw&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-03-31"
         "&fk_country=3&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=1&optional_fields=x"
         "&location=7&clientedition=ed&language=de&hardwareinfo=HW&installationid=inst&infomode=1"},
        {"Commands.CommandRegister",
         [&] { return new CommandRegister(owner, noLocation, L"", "pw", false, "ed", "de", "HW", "inst"); },
         "command=register&nick=&pass=pw&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-24"
         "&fk_country=0&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x"
         "&clientedition=ed&language=de&hardwareinfo=HW&installationid=inst&infomode=1"},
        {"Commands.CommandRegister",
         [&] { return new CommandRegister(owner, countryOnly, L"n", "pw", false, "ed", "de", "HW", "inst"); },
         "command=register&nick=n&pass=pw&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-24"
         "&fk_country=3&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x"
         "&location=0&clientedition=ed&language=de&hardwareinfo=HW&installationid=inst&infomode=1"},
        {"Commands.CommandRegister",
         [&] { return new CommandRegister(owner, locationOnly, L"n", "pw", false, "ed", "de", "HW", "inst"); },
         "command=register&nick=n&pass=pw&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-24"
         "&fk_country=0&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x"
         "&clientedition=ed&language=de&hardwareinfo=HW&installationid=inst&infomode=1"},
        {"Commands.CommandSetRegisterData",
         [&] { return new CommandSetRegisterData(owner, countryOnly, false, "pw"); },
         "command=setregisterdata&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-24&fk_country=3"
         "&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x&pass=pw&infomode=1"},
        {"Commands.CommandSetRegisterData",
         [&] { return new CommandSetRegisterData(owner, locationOnly, false, "pw"); },
         "command=setregisterdata&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-24&fk_country=0"
         "&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x&location=7&pass=pw"
         "&infomode=1"},
        {"Commands.CommandSetRegisterData",
         [&] { return new CommandSetRegisterData(owner, Registration(L"", L"5"), false, "pw"); },
         "command=setregisterdata&email=a@b.c&firstname=Ann&lastname=Berg&birthday=1990-12-05&fk_country=3"
         "&street=Hauptstr&streetnumber=5&place=Ort&zipcode=1234&male=0&optional_fields=x&location=7&pass=pw"
         "&infomode=1"},
        {"Commands.CommandGetRegisterData", [&] { return new CommandGetRegisterData(owner); },
         "command=getregisterdata"},
        {"Commands.CommandGetProperty", [&] { return new CommandGetProperty(owner, "controls"); },
         "command=getproperty&name=controls"},
        {"Commands.CommandSetProperty", [&] { return new CommandSetProperty(owner, "country", "a=b"); },
         "command=setproperty&name=country&value=a\\61b"},
        {"Commands.CommandGetAchievements", [&] { return new CommandGetAchievements(owner, L""); },
         "command=getachievements"},
        {"Commands.CommandGetAchievements", [&] { return new CommandGetAchievements(owner, L"bob"); },
         "command=getachievements&nick=bob"},
        {"Commands.CommandGetAchievementConfig", [&] { return new CommandGetAchievementConfig(owner); },
         "command=getachievementconfig"},
        {"Commands.CommandSendAchievements", [&] { return new CommandSendAchievements(owner, 9, pairs); },
         "command=sendachievements&credit=9&achievements=(4,10),(7,-2)&ahash=" + ahash},
        {"Commands.CommandStartQualifyingMode", [&] { return new CommandStartQualifyingMode(owner); },
         "command=startqualifyingmode"},
        {"Commands.CommandStartTournamentMode", [&] { return new CommandStartTournamentMode(owner); },
         "command=starttournamentmode"},
        {"Commands.CommandStartVideoMode", [&] { return new CommandStartVideoMode(owner); },
         "command=startvideomode"},
        {"Commands.CommandGetGhostTournamentInfo", [&] { return new CommandGetGhostTournamentInfo(owner, 12); },
         "command=getghosttournamentinfo&tournamentid=12"},
        {"Commands.CommandSelectQuickTournament", [&] { return new CommandSelectQuickTournament(owner, "1,2"); },
         "command=selectquicktournament&tracklist=1,2"},
        {"Commands.CommandGetActivePt", [&] { return new CommandGetActivePt(owner); }, "command=getactivept"},
        {"Commands.CommandGetPrivateTournament", [&] { return new CommandGetPrivateTournament(owner, 77); },
         "command=getprivatetournament&privatetournamentid=77"},
        {"Commands.CommandNewGame", [&] { return new CommandNewGame(owner, 3, 4); },
         "command=newgame&track=3&weather=4"},
        {"Commands.CommandNewGame", [&] { return new CommandNewGame(owner, 8, true); },
         "command=newgame&privatetournamentid=8"},
        {"Commands.CommandNewGame", [&] { return new CommandNewGame(owner, 8, false); },
         "command=newgame&tournamentid=8"},
        {"Commands.CommandSendGame", [&] { return new CommandSendGame(owner, 42, "QUJD", 61000, stats); },
         "command=sendgame&credit=42&data=QUJD&time=61000&fps_sum=1&fps_sum2=2&fps_count=3&phys_sum=4"
         "&phys_sum2=5&phys_count=6"},
        {"Commands.CommandSendPrivateGame",
         [&] { return new CommandSendPrivateGame(owner, 5, 42, "QUJD", 61000, stats); },
         "command=setprivatetournamentbesttime&privatetournamentid=5&credit=42&data=QUJD&time=61000&fps_sum=1"
         "&fps_sum2=2&fps_count=3&phys_sum=4&phys_sum2=5&phys_count=6"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 5, L"1:02.5", 3, 1); },
         "command=getghost&mode=5&parameter=62005&trackid=3&weatherid=1"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 5, L"2", 3, 1); },
         "command=getghost&mode=5&parameter=120000&trackid=3&weatherid=1"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 0, L"x", 3, 1); },
         "command=getghost&mode=0&trackid=3&weatherid=1"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 1, L"x", 3, 1); },
         "command=getghost&mode=1&trackid=3&weatherid=1"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 2, L"x", 9, true); },
         "command=getghost&mode=2&privatetournamentid=9"},
        {"Commands.CommandGetGhost", [&] { return new CommandGetGhost(owner, 4, L"bob", 9, false); },
         "command=getghost&mode=4&parameter=bob&tournamentid=9"},
        {"Commands.CommandGetGhostRanking", [&] { return new CommandGetGhostRanking(owner, 3, 1, 10); },
         "command=getranking&track=3&weather=1&maxquantity=10"},
        {"Commands.CommandGetGhostRanking", [&] { return new CommandGetGhostRanking(owner, 9, 10); },
         "command=getranking&tournamentid=9&maxquantity=10"},
        {"Commands.CommandGetRanking", [&] { return new CommandGetRanking(owner, 20, 9, true, L"bob"); },
         "command=getranking&maxquantity=20&tournamentid=9&global=1&nick=bob"},
        {"Commands.CommandGetPlayerStats",
         [&] { return new CommandGetPlayerStats(owner, 9, L"bob", "20100315120000", 2, 50); },
         "command=getplayerstats&tournamentid=9&nick=bob&lastchange=20100315120000&sortmode=2&maxranks=50"},
        {"Commands.CommandGetReplayData", [&] { return new CommandGetReplayData(owner, 31); },
         "command=getreplaydata&matchid=31"},
        {"Commands.CommandGetFriends", [&] { return new CommandGetFriends(owner, 3, 1); },
         "command=getfriends&track=3&weather=1"},
        {"Commands.CommandGetFriends", [&] { return new CommandGetFriends(owner, 9); },
         "command=getfriends&tournamentid=9"},
        {"Ro3::Commands.CommandGetUncheckedGames", [] { return new CommandGetUncheckedGames(2, 1, 50, 10, 9); },
         "command=getuncheckedgames&maxlevel=2&minrankingpos=1&maxrankingpos=50&maxquantity=10&tournamentid=9"},
        {"Ro3::Commands.CommandGetUncheckedGames", [] { return new CommandGetUncheckedGames(2, 1, 50, 10, 3, 1); },
         "command=getuncheckedgames&maxlevel=2&minrankingpos=1&maxrankingpos=50&maxquantity=10&track=3&weather=1"},
        {"Ro3::Commands.CommandSetCheckedGame", [] { return new CommandSetCheckedGame(9, L"bob", -1, 42, L"bad"); },
         "command=setcheckedgame&tournamentid=9&nick=bob&level=-1&credit=42&comment=bad"},
        {"Ro3::Commands.CommandSetCheckedGame", [] { return new CommandSetCheckedGame(3, 1, L"bob", 1, 42, L"ok"); },
         "command=setcheckedgame&track=3&weather=1&nick=bob&level=1&credit=42&comment=ok"},
        {"Commands.CommandReady", [&] { return new CommandReady(owner, "s"); }, "command=ready&matchsettings=s"},
        {"Commands.CommandRefuseMatch", [&] { return new CommandRefuseMatch(owner); }, "command=refusematch"},
        {"Commands.CommandSurrenderMatch", [&] { return new CommandSurrenderMatch(owner, "ev"); },
         "command=surrendermatch&gameeventstream=ev"},
        {"Commands.CommandLeaveMatch", [&] { return new CommandLeaveMatch(owner); }, "command=leavematch"},
        {"Commands.CommandSendMatch", [&] { return new CommandSendMatch(owner, "md", "ev"); },
         "command=sendmatch&matchdata=md&gameeventstream=ev"},
        {"Commands.CommandUnacquireMatch", [&] { return new CommandUnacquireMatch(owner); },
         "command=unacquirematch"},
        {"Commands.CommandAcquireFriendMatch",
         [&] { return new CommandAcquireFriendMatch(owner, 2, L"me@x", 5, 3, {L"a", L"c"}, {L"b", L"d"}); },
         "command=acquirefriendmatch&racemode=2&inviterjid=me@x&inventoryitemid=5&trackid=3&friends=(a,b),(c,d)"},
        {"Commands.CommandAcquireFriendMatch",
         [&] { return new CommandAcquireFriendMatch(owner, 2, L"me@x", 5, 3, {L"a", L"c"}, {L"b"}); },
         "command=acquirefriendmatch"},
        {"Commands.CommandUnAcquireFriendMatch", [&] { return new CommandUnAcquireFriendMatch(owner); },
         "command=unacquirefriendmatch"},
        {"Commands.CommandAddPlayerInvitation", [&] { return new CommandAddPlayerInvitation(owner, L"a", L"a@x"); },
         "command=addplayerinvitation&nick=a&jid=a@x"},
        {"Commands.CommandRemovePlayerInvitation", [&] { return new CommandRemovePlayerInvitation(owner, L"a"); },
         "command=removeplayerinvitation&nick=a"},
        {"Commands.CommandAcceptMatchInvitation",
         [&] { return new CommandAcceptMatchInvitation(owner, L"a", 5, 1); },
         "command=acceptmatchinvitation&inviter=a&inventoryitemid=5&type=1"},
        {"Commands.CommandRefuseMatchInvitation", [&] { return new CommandRefuseMatchInvitation(owner, L"a", 1); },
         "command=refusematchinvitation&inviter=a&type=1"},
        {"Commands.CommandFriendMatchStart", [&] { return new CommandFriendMatchStart(owner); },
         "command=startfriendmatch"},
        {"Commands.CommandSendMessage", [&] { return new CommandSendMessage(owner, L"bob", L"hi; there"); },
         "command=sendmessage&receiver=bob&message=hi\\59 there"},
        {"Ro3.ProtocolCommand", [&] { return new CommandQueryPlayers(owner, L"bo", 3, 1); },
         "command=queryplayers&pattern=bo&trackid=3&weatherid=1"},
        {"Ro3.ProtocolCommand", [&] { return new CommandQueryPlayers(owner, L"bo", 9); },
         "command=queryplayers&pattern=bo&tournamentid=9"},
        {"Ro3.ProtocolCommand", [&] { return new CommandSetFriend(owner, L"bob", 1); },
         "command=setfriend&nick=bob&active=1"},
        {"Ro3.ProtocolCommand",
         [&] { return new CommandBroadcastStart(owner, -1268654400000LL, L"bob", 3, 1, "app", 42); },
         "command=tvconnectionstart&timestamp=-1268654400000&nick=bob&trackid=3&weatherid=1&appearance=app"
         "&credit=42"},
        {"Ro3.ProtocolCommand", [&] { return new CommandBroadcastStop(owner, 1268654400000LL, L"bob"); },
         "command=tvconnectionstop&timestamp=1268654400000&nick=bob"},
        {"Ro3.ProtocolCommand",
         [&] { return new CommandBroadcastSendData(owner, 1268654400000LL, L"bob", 2000, 2000, "k"); },
         "command=tvconnectiondata&timestamp=1268654400000&nick=bob&time=2000&duration=2000&actions=k"},
        {"Ro3.ProtocolCommand", [&] { return new CommandBroadcastEditorStop(owner, -5LL, L"ed"); },
         "command=tveditorstop&timestamp=-5&editornick=ed"},
        {"Ro3.ProtocolCommand", [&] { return new CommandBroadcastUnacquire(owner, 7LL, L"ed", 4, -9000000000LL); },
         "command=tvunacquireconnection&timestamp=7&editornick=ed&userid=4&usertimestamp=-9000000000"},
        {"Ro3.ProtocolCommand", [&] { return new CommandBroadcastPollData(owner, L"ed", 9000000000LL); },
         "command=tvgetnewdata&editornick=ed&timestamp=9000000000"},
    };
    for (const Case& c : cases) {
        // Takes over the new command, so it is deleted before the next row makes its own, also
        // when a check has failed.
        std::unique_ptr<ProtocolCommand> command(c.make());
        EXPECT_EQ(c.line, RequestText(*command));
        // Compares the characters, not the addresses, of the two names. The request line goes into
        // the message because several rows share one type name, which would not tell them apart.
        EXPECT_STREQ(c.type, command->GetType().GetName()) << c.line;
    }
}

// The text is read as minutes, then optionally seconds after a colon and milliseconds after a dot.
// The part after the dot is a whole number of milliseconds, not a decimal fraction: 1:02.5 is
// 60000 + 2000 + 5 = 62005. A lone number counts as minutes, so 2 gives 120000, and an empty text
// gives 0.
TEST(CommandRequests, GhostTimeTexts)
{
    // The rows at the limit are one millisecond apart: 35791 minutes are 2147460000, and 23.647
    // seconds bring the sum to exactly 2147483647, so .648 is the first value to be cut. The clamp
    // also applies below zero, to a seconds part that is too large by itself and to 1e400, which
    // is beyond the range of a double.
    const struct {
        const wchar_t* text;
        // The lowest value is written as -2147483647 - 1 because the literal 2147483648 does not
        // fit in a 32-bit int.
        int32_t milliseconds;
    } cases[] = {{L"1:02.5", 62005},
                 {L"2", 120000},
                 {L"0:07", 7000},
                 {L"1:00.250", 60250},
                 {L"", 0},
                 // Beyond the 32-bit range the time saturates.
                 {L"35791:23.647", 2147483647},
                 {L"35791:23.648", 2147483647},
                 {L"36000", 2147483647},
                 {L"-36000", -2147483647 - 1},
                 {L"0:99999999999", 2147483647},
                 {L"1e400", 2147483647}};
    for (const auto& c : cases)
        EXPECT_EQ(c.milliseconds, GhostTimeParameter(c.text)) << std::string(c.text, c.text + wcslen(c.text));
}

// Covers three type records reached through functions instead of command objects. Comparing
// addresses shows that the lookup by name returns the very record the function refers to, not an
// equal copy.
TEST(CommandRequests, TypeRecordsWithoutCommandsAreRegistered)
{
    EXPECT_EQ(&CommandAcquireMatchType(), Rtti::Find("Commands.CommandAcquireMatch"));
    EXPECT_EQ(&CommandStatsAdsType(), Rtti::Find("Commands.CommandStatsAds"));
    // This name is registered without the "Commands." prefix that the two above carry, so a search
    // by name cannot assume it.
    EXPECT_EQ(&CommandSendOmraStatsType(), Rtti::Find("CommandSendOmraStats"));
    EXPECT_TRUE(CommandAcquireMatchType().IsDerived(ProtocolCommand::TYPE));
}

} // namespace CommandRequestsTestLocal
