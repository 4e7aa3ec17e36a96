/*
 * Checks how the cash commands write their requests and read the server's replies. A request is
 * compared as plain text. A reply is built by ReplyLine, split by SetResponseData and then read
 * into the command's fields by ParseResponse, or by OnServerResponse, which also deals with the
 * protocol and passes on pushed events. Each test creates its CashTestHost before the commands,
 * and the host counts protocol closes and hands over events.
 */
#include "net/protocol/ProtocolText.h"
#include "net/records/CashPushEvents.h"
#include "skier/cash/CashCommands.h"
#include "skier/cash/CashTestHost.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace CashCommandsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

std::string RequestText(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// "<word>;0;key;value;..." as the cash server writes a reply line.
std::vector<uint8_t> ReplyLine(const char* word, const std::vector<std::wstring>& pairs)
{
    // With "logout" and the pairs errorcode, 0 the result is "logout;0;errorcode;0". Keys and
    // values alternate in one flat list, so an odd number of entries leaves the last key without a
    // value.
    std::string line = std::string(word) + ";0";
    for (const std::wstring& column : pairs) {
        // Each column is escaped on its own before the separators are added, so the semicolons
        // written here stay real separators.
        const String escaped = EscapeProtocolText(column);
        line += ";" + std::string(escaped.GetText(), escaped.GetLength());
    }
    return std::vector<uint8_t>(line.begin(), line.end());
}

TEST(CashCommand, EveryRequestCarriesTheWordTwiceThenItsParametersInOrder)
{
    CashTestHost host;
    struct Case {
        std::unique_ptr<CashCommand> command;
        std::string expected;
    };
    // Flags are written as 1 or 0, and physicsversion=2 appears although no constructor argument
    // supplies it. Reserved characters in a value become a backslash and their decimal character
    // code: the "=" of "AbC=" turns into \61, and the "&" of "m&1" into \38, so "m\381" is that
    // escape followed by the literal 1.
    Case cases[] = {
        {std::make_unique<CashCmdLogin>(nullptr, true, L"Anna", "pw", "vh", "de", "demo", "inst", "hw"),
         "command=login&command=login&nick=Anna&password=pw&developer=1&versionhash=vh&physicsversion=2&"
         "language=de&edition=demo&installationid=inst&hardwareinfo=hw"},
        {std::make_unique<CashCmdLogout>(nullptr), "command=logout&command=logout"},
        {std::make_unique<CashCmdAcquireGame>(nullptr, 2, 1, 7),
         "command=acquiregame&command=acquiregame&ante=2&mode=1&acquireid=7"},
        {std::make_unique<CashCmdConfirmGame>(nullptr), "command=confirmgame&command=confirmgame"},
        {std::make_unique<CashCmdFinishedRace>(nullptr, false, 61234, 2, "AbC="),
         "command=finishedrace&command=finishedrace&finished=0&time=61234&crashes=2&data=AbC\\61"},
        {std::make_unique<CashCmdGetGame>(nullptr, L"m&1"), "command=getgame&command=getgame&gameid=m\\381"},
        {std::make_unique<CashCmdValLogin>(nullptr, 18, 3),
         "command=vallogin&command=vallogin&trackid=18&weatherid=3&physicsversion=2"},
        {std::make_unique<CashCmdValGetRace>(nullptr), "command=valgetrace&command=valgetrace"},
        {std::make_unique<CashCmdValSetRace>(nullptr, false, L"gave up"),
         "command=valsetrace&command=valsetrace&isvalid=0&comment=gave up"},
    };
    for (const Case& row : cases)
        EXPECT_EQ(row.expected, RequestText(*row.command)) << row.command->GetName().GetText();
}

TEST(CashCommand, RepliesAreReadByKeyAndAMissingRequiredKeyFailsThem)
{
    CashTestHost host;
    struct Case {
        const char* what;
        std::unique_ptr<CashCommand> command;
        std::vector<std::wstring> pairs;
        bool readable;
    };
    // A braced list would have to copy its elements, which unique_ptr forbids, so the cases are
    // pushed one at a time. The checks after the loop pick rows 0, 4, 6, 9 and 12 by position and
    // cast them to their concrete types; a row inserted earlier must shift those indices too.
    std::vector<Case> cases;
    cases.push_back({"login without depositurl", std::make_unique<CashCmdLogin>(nullptr, false, L"a", "", "", "", "", "", ""),
                     {L"errorcode", L"0", L"motd", L"Hello"}, true});
    cases.push_back({"login without motd", std::make_unique<CashCmdLogin>(nullptr, false, L"a", "", "", "", "", "", ""),
                     {L"errorcode", L"0", L"depositurl", L"http://x"}, false});
    cases.push_back({"no errorcode", std::make_unique<CashCmdLogout>(nullptr), {L"motd", L"x"}, false});
    // A nonzero errorcode makes errormessage required, so this reply fails while the next one,
    // which carries a message, is readable.
    cases.push_back({"error without message", std::make_unique<CashCmdLogout>(nullptr), {L"errorcode", L"100"}, false});
    cases.push_back({"error with message", std::make_unique<CashCmdAcquireGame>(nullptr, 0, 0, 1),
                     {L"errorcode", L"200", L"errormessage", L"no", L"errorurl", L"http://h:80/p"}, true});
    // With errorcode 0 the command's own keys are required again; the error reply before this one
    // was readable without them.
    cases.push_back({"acquire without alternative", std::make_unique<CashCmdAcquireGame>(nullptr, 0, 0, 1),
                     {L"errorcode", L"0"}, false});
    cases.push_back({"confirm without opponent", std::make_unique<CashCmdConfirmGame>(nullptr),
                     {L"errorcode", L"0", L"hash", L"77", L"maxtime", L"600"}, true});
    cases.push_back({"confirm without maxtime", std::make_unique<CashCmdConfirmGame>(nullptr),
                     {L"errorcode", L"0", L"hash", L"77"}, false});
    cases.push_back({"finishedrace", std::make_unique<CashCmdFinishedRace>(nullptr, true, 1, 0, "x"),
                     {L"errorcode", L"0", L"message", L"won"}, true});
    cases.push_back({"getgame", std::make_unique<CashCmdGetGame>(nullptr, L"1"),
                     {L"errorcode", L"0", L"data0", L"AAAA", L"data1", L"BBBB"}, true});
    // The data texts of this command must be plain ASCII: the key is present here, and the one
    // accented letter alone makes the reply unreadable.
    cases.push_back({"getgame with a non-ASCII data1", std::make_unique<CashCmdGetGame>(nullptr, L"1"),
                     {L"errorcode", L"0", L"data0", L"AAAA", L"data1", L"BB\u00e9B"}, false});
    cases.push_back({"getgame without data0", std::make_unique<CashCmdGetGame>(nullptr, L"1"),
                     {L"errorcode", L"0", L"data1", L"BBBB"}, false});
    cases.push_back({"valgetrace", std::make_unique<CashCmdValGetRace>(nullptr),
                     {L"errorcode", L"0", L"hash", L"5", L"data", L"QQ", L"besttime", L"30000"}, true});
    cases.push_back({"valgetrace without besttime", std::make_unique<CashCmdValGetRace>(nullptr),
                     {L"errorcode", L"0", L"hash", L"5", L"data", L"QQ"}, false});
    // An error reply needs none of hash, data and besttime, so having nothing to check is a
    // readable answer and not a broken one.
    cases.push_back({"valgetrace nothing to check", std::make_unique<CashCmdValGetRace>(nullptr),
                     {L"errorcode", L"1000", L"errormessage", L"none"}, true});
    for (Case& row : cases) {
        // Splitting the line must succeed in each row, including those expected to be unreadable.
        // Otherwise a badly built line could pass for a missing key.
        ASSERT_TRUE(row.command->SetResponseData(ReplyLine(row.command->GetName().GetText(), row.pairs))) << row.what;
        EXPECT_EQ(row.readable, row.command->ParseResponse()) << row.what;
    }
    auto* login = static_cast<CashCmdLogin*>(cases[0].command.get());
    EXPECT_EQ(L"Hello", login->GetMotd());
    EXPECT_TRUE(login->GetDepositUrl().IsEmpty());
    EXPECT_EQ(200, cases[4].command->GetReplyErrorCode());
    EXPECT_EQ(L"no", cases[4].command->GetReplyErrorMessage());
    EXPECT_EQ(L"http://h:80/p", cases[4].command->GetReplyErrorUrl());
    // The cash error is the reply's own: the command is no failed one of its batch.
    EXPECT_FALSE(cases[4].command->IsFailed());
    EXPECT_EQ(0, cases[4].command->GetErrorCode());
    auto* confirm = static_cast<CashCmdConfirmGame*>(cases[6].command.get());
    EXPECT_EQ(77, confirm->GetHash());
    EXPECT_EQ(600, confirm->GetMaxTime());
    // The reply named no opponent and was still readable; the optional fields then stay empty or
    // 0.
    EXPECT_TRUE(confirm->GetOpponentData().IsEmpty());
    EXPECT_TRUE(confirm->GetOpponentNick().empty());
    EXPECT_EQ(0, confirm->GetOpponentBestTime());
    auto* game = static_cast<CashCmdGetGame*>(cases[9].command.get());
    EXPECT_STREQ("AAAA", game->GetData0().GetText());
    EXPECT_STREQ("BBBB", game->GetData1().GetText());
    auto* race = static_cast<CashCmdValGetRace*>(cases[12].command.get());
    EXPECT_EQ(5, race->GetHash());
    EXPECT_EQ(L"QQ", race->GetData());
    EXPECT_EQ(30000, race->GetBestTime());
}

TEST(CashCommand, AReplyThatCannotBeReadClosesTheProtocolAndReachesNoOwner)
{
    CashTestHost host;
    // The line splits well, but maxtime is missing, so the failure comes only when
    // OnServerResponse reads the keys.
    CashCmdConfirmGame confirm(nullptr);
    ASSERT_TRUE(confirm.SetResponseData(ReplyLine("confirmgame", {L"errorcode", L"0", L"hash", L"1"})));
    LogCapture log;
    EXPECT_FALSE(confirm.OnServerResponse());
    EXPECT_EQ(1, host.protocol.closes);
    EXPECT_TRUE(log.Contains("could not be read"));
}

TEST(CashCommand, AKeyWithoutAValueMakesTheLineUnreadable)
{
    CashTestHost host;
    CashCmdLogout logout(nullptr);
    LogCapture log;
    // The line is "logout;0;errorcode;0;motd", with three columns after the status. The refusal
    // comes from SetResponseData itself, before any key is looked up.
    EXPECT_FALSE(logout.SetResponseData(ReplyLine("logout", {L"errorcode", L"0", L"motd"})));
}

TEST(CashCommand, PushesRidingOnAReplyReachTheApplicationAsCashEvents)
{
    CashTestHost host;
    std::vector<std::wstring> balances;
    std::vector<int32_t> acquireIds;
    // Must be set before OnServerResponse, which delivers the events. The type is tested before
    // each cast, because both kinds of push arrive through this one handler.
    host.onEvent = [&](Event* event) {
        if (event->IsDerived(CashPushEventUpdate::TYPE))
            balances.push_back(static_cast<CashPushEventUpdate*>(event)->GetBalance());
        if (event->IsDerived(CashPushEventGameAvailable::TYPE))
            acquireIds.push_back(static_cast<CashPushEventGameAvailable*>(event)->GetAcquireId());
    };
    CashCmdWait wait(nullptr);
    // The key push stands three times and each occurrence counts, so a repeated key does not
    // replace the earlier one. Each value is a small message of its own, with key=value pairs
    // joined by "&"; the third has no "=", so it ends in the log while the two before it still
    // arrive as events.
    ASSERT_TRUE(wait.SetResponseData(ReplyLine(
        "wait", {L"errorcode", L"0", L"push", L"command=update&balance=12.50&matchid0=7",
                 L"push", L"command=gameavailable&acquireid=3&message=go", L"push", L"broken\\99"})));
    LogCapture log;
    wait.OnServerResponse();
    ASSERT_EQ(1u, balances.size());
    EXPECT_EQ(L"12.50", balances[0]);
    ASSERT_EQ(1u, acquireIds.size());
    EXPECT_EQ(3, acquireIds[0]);
    EXPECT_TRUE(log.Contains("not key=value pairs"));
}

} // namespace CashCommandsTestLocal
