/*
 * Pins the exact text three commands send and how the authorize answer is read back. The request
 * tests take a command's bytes through RequestText and compare them with a literal, so field order
 * and escaping both count. The answer test feeds a raw line to SetResponseData, calls
 * ParseResponse, then reads the getters.
 */
#include "net/NetTestDoubles.h"
#include "net/commands/CommandAuthorize.h"
#include "net/commands/CommandStatsOmra.h"
#include "net/commands/CommandStatsPlayer.h"
#include "net/protocol/ProtocolPacket.h"

#include <gtest/gtest.h>

namespace SessionCommandsTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

std::string RequestText(const ProtocolCommand& command)
{
    std::vector<uint8_t> bytes;
    command.GetRequestData(bytes);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(SessionCommands, AuthorizeKeysInOrderLeavingOutEmptyIds)
{
    FakeHost host;
    const std::vector<std::pair<String, String>> properties = {{"client", "x=1"}};
    CommandAuthorize full("gold", "de", L"N\u00e4me", "pw", "vh", 42, 3, "inst", "HW", "cfg", properties, L"u");
    // An equals sign inside a value goes out as a backslash and its decimal code: x=1 becomes
    // x\611, code 61 followed by the 1. The nickname leaves as UTF-8.
    EXPECT_EQ("command=authorize&clientedition=gold&language=de&nickname=N\xc3\xa4me&password=pw&versionhash=vh"
              "&sessionid=42&timestamp=3&installationid=inst&hardwareinfo=HW&config=cfg&client=x\\611&username=u",
              RequestText(full));
    CommandAuthorize bare("gold", "de", L"n", "pw", "vh", 42, 3, "", "", "", {}, L"u");
    EXPECT_EQ("command=authorize&clientedition=gold&language=de&nickname=n&password=pw&versionhash=vh"
              "&sessionid=42&timestamp=3&username=u",
              RequestText(bare));
    EXPECT_STREQ("Commands.CommandAuthorize", full.GetType().GetName());
    EXPECT_EQ(nullptr, full.GetOwner());
}

TEST(SessionCommands, AuthorizeAnswerNeedsTwoColumns)
{
    FakeHost host;
    struct Case {
        std::string line;
        int32_t terms;
        const wchar_t* nickname;
        const wchar_t* user;
    };
    // In the last case the flag column holds 1 but stands alone, so 0 is expected, while
    // ParseResponse still succeeds.
    const Case cases[] = {
        {"authorize;0;1;Nick;User", 1, L"Nick", L"User"},
        {"authorize;0;0;Nick", 0, L"Nick", L""},
        {"authorize;0;1", 0, L"", L""},
    };
    for (const Case& c : cases) {
        // The request's n and u differ from the expected names, so a getter still returning them
        // would fail.
        CommandAuthorize command("e", "l", L"n", "p", "v", 0, 0, "", "", "", {}, L"u");
        ASSERT_TRUE(command.SetResponseData(std::vector<uint8_t>(c.line.begin(), c.line.end())));
        EXPECT_TRUE(command.ParseResponse()) << c.line;
        EXPECT_EQ(c.terms, command.GetTermsFlag()) << c.line;
        EXPECT_EQ(std::wstring(c.nickname), command.GetNickname()) << c.line;
        EXPECT_EQ(std::wstring(c.user), command.GetUserName()) << c.line;
    }
}

TEST(SessionCommands, StatisticsCommands)
{
    FakeHost host;
    CommandStatsPlayer player("d;1", "inst", "gold");
    EXPECT_EQ("command=stats_player&data=d\\591&id_installation=inst&edition=gold", RequestText(player));
    CommandStatsOmra ads("\xc3\xbc=1", "gold");
    // The two UTF-8 bytes pass unescaped; only the equals sign is replaced.
    EXPECT_EQ("command=stats_omra&data=\xc3\xbc\\611&edition=gold", RequestText(ads));
    EXPECT_STREQ("Commands.CommandStatsPlayer", player.GetType().GetName());
    EXPECT_STREQ("Commands.CommandStatsOmra", ads.GetType().GetName());
}

} // namespace SessionCommandsTestLocal
