#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/ProtocolText.h"
#include "net/protocol/ServerErrorCodes.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

namespace ProtocolTextTestLocal {

using namespace Ro3;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

} // namespace

TEST(ProtocolText, EscapesTheFiveCharactersAndRoundTrips)
{
    const std::wstring value = L"a=b&c;d\\e\nf\u00e9";
    const String escaped = EscapeProtocolText(value);
    EXPECT_STREQ("a\\61b\\38c\\59d\\92e\\10f\xc3\xa9", escaped.GetText());
    std::wstring back;
    std::wstring decoded;
    decoded = std::wstring(L"a\\61b\\38c\\59d\\92e\\10f\u00e9");
    ASSERT_TRUE(UnescapeProtocolText(decoded, back));
    EXPECT_EQ(value, back);
}

TEST(ProtocolText, RefusesBadEscapesKeepingWhatWasDecoded)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* kept;
    };
    const Case cases[] = {
        {L"ab\\11cd", L"ab"}, {L"ab\\1x", L"ab"}, {L"x\\9", L"x"}, {L"x\\", L"x"}, {L"\\\\10", L""}, {L"ok\\10\\0", L"ok\n"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        EXPECT_FALSE(UnescapeProtocolText(c.text, out)) << c.text;
        EXPECT_EQ(std::wstring(c.kept), out) << c.text;
    }
}

TEST(HttpProtocolPacket, DecodesSuccessAndFailureLines)
{
    HttpProtocolPacket packet;
    ASSERT_TRUE(packet.Decode(Bytes("getproperty;0;;5")));
    EXPECT_EQ(L"getproperty", packet.GetValue("commandname"));
    EXPECT_EQ(L"0", packet.GetValue("errorcode"));
    EXPECT_EQ(L"", packet.GetValue("0"));
    EXPECT_EQ(L"5", packet.GetValue("1"));
    EXPECT_EQ(4, packet.GetValueCount());

    ASSERT_TRUE(packet.Decode(Bytes("login;5;wrong\\59password;;x")));
    EXPECT_EQ(L"5", packet.GetValue("errorcode"));
    EXPECT_EQ(L"wrong;password", packet.GetValue("errormessage"));
    EXPECT_TRUE(packet.HasKey("errorurl"));
    EXPECT_EQ(L"", packet.GetValue("errorurl"));
    EXPECT_EQ(L"x", packet.GetValue("2"));
}

TEST(HttpProtocolPacket, RefusesShortLinesNonAsciiNamesAndBadEscapes)
{
    struct Case {
        std::string line;
        const char* logged;
    };
    const Case cases[] = {
        {"justonecolumn", "Not enough columns in server response"},
        {"n\xc3\xa4me;0", "Could not decode response column 0 as ASCII"},
        {"name;0;bad\\77", "Could not decode parameter"},
        {"name;0;x\\1", "Could not decode parameter"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        HttpProtocolPacket packet;
        EXPECT_FALSE(packet.Decode(Bytes(c.line))) << c.line;
        EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.line;
    }
}

TEST(HttpProtocolPacket, EncodesKeysAndValuesEscaped)
{
    HttpProtocolPacket packet;
    packet.SetNarrow("command", "login");
    packet.Set("nick", L"a&b=c");
    packet.SetNarrow("pass", "\xe4x\xe9");
    std::vector<uint8_t> out;
    packet.Encode(out);
    EXPECT_EQ("command=login&nick=a\\38b\\61c&pass=\xc3\xa4x?", std::string(out.begin(), out.end()));
}

TEST(ServerErrorCodes, TextIsMessageThenNameThenNumber)
{
    EXPECT_EQ(L"ERROR_WRONGPACKETHASH", GetServerErrorText(16, L"", true));
    EXPECT_EQ(L"ERROR_OK", GetServerErrorText(0, L"", true));
    EXPECT_EQ(L"Error 17", GetServerErrorText(17, L"", true));
    EXPECT_EQ(L"Error -1", GetServerErrorText(-1, L"", true));
    EXPECT_EQ(L"Error 5", GetServerErrorText(5, L"", false));
    EXPECT_EQ(L"custom", GetServerErrorText(5, L"custom", true));
}

} // namespace ProtocolTextTestLocal
