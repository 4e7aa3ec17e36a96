/*
 * Checks a switch that is recognised by comparing text with a digest of a 32-bit key. The key
 * comes from an environment setting or, if that is missing or malformed, from a built-in default;
 * CheckValue turns it into 32 hexadecimal digits, and Matches accepts exactly those. The tests
 * take these steps one by one and end by running the Python tool that prints the value, to show
 * that both sides agree.
 */
#include "app/startup/DeveloperSwitch.h"

#include "app/profiling/DigestHex.h"
#include "support/LogCapture.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace DeveloperSwitchTestLocal {

using Ro3::DeveloperSwitch;

namespace {
// Sets the key setting for one test and restores what was there.
class KeySetting {
public:
    explicit KeySetting(const char* value)
    {
        // The old value is copied at once, because setenv may invalidate the pointer getenv
        // returned.
        if (const char* old = std::getenv(DeveloperSwitch::kKeySetting))
            mOld = old, mHadOld = true;
        if (value != nullptr)
            setenv(DeveloperSwitch::kKeySetting, value, 1);
        else
            unsetenv(DeveloperSwitch::kKeySetting);
    }
    ~KeySetting()
    {
        if (mHadOld)
            setenv(DeveloperSwitch::kKeySetting, mOld.c_str(), 1);
        else
            unsetenv(DeveloperSwitch::kKeySetting);
    }

private:
    std::string mOld;
    // Tells a setting that was absent from one that was empty, so that the destructor removes the
    // former and restores the latter.
    bool mHadOld = false;
};
} // namespace

TEST(DeveloperSwitch, KeySettingIsEightHexadecimalDigits)
{
    struct Case {
        const char* text;
        bool valid;
        uint32_t key;
    };
    // Eight digits in either case, with nothing before or after. "0xbadc0d" has the right length
    // but fails on the x.
    const Case cases[] = {
        {"0badc0de", true, 0x0BADC0DE}, {"FFFFFFFF", true, 0xFFFFFFFF}, {"00000000", true, 0},
        {"AbCdEf12", true, 0xABCDEF12}, {"0badc0d", false, DeveloperSwitch::kDefaultKey},
        {"0badc0de0", false, DeveloperSwitch::kDefaultKey}, {"0xbadc0d", false, DeveloperSwitch::kDefaultKey},
        {"0badc0dg", false, DeveloperSwitch::kDefaultKey},  {"", false, DeveloperSwitch::kDefaultKey},
        {nullptr, false, DeveloperSwitch::kDefaultKey},
    };
    for (const Case& c : cases) {
        // Starts at a value no row expects, which shows that ParseKey writes the default key on
        // failure.
        uint32_t key = 1;
        EXPECT_EQ(DeveloperSwitch::ParseKey(c.text, key), c.valid) << (c.text ? c.text : "null");
        EXPECT_EQ(key, c.key) << (c.text ? c.text : "null");
    }
}

TEST(DeveloperSwitch, CheckValueIsTheDigestOfTheKeysBytesLowestFirst)
{
    // 0x0BADC0DE split from its lowest byte up, so the digest does not depend on the machine's
    // byte order.
    const uint8_t bytes[4] = {0xDE, 0xC0, 0xAD, 0x0B};
    const Ro3::String expected = Ro3::DigestHex(bytes, 4);
    EXPECT_STREQ(DeveloperSwitch::CheckValue(0x0BADC0DE).GetText(), expected.GetText());
    EXPECT_EQ(expected.GetLength(), 32);
    EXPECT_STRNE(DeveloperSwitch::CheckValue(0x0BADC0DF).GetText(), expected.GetText());
}

TEST(DeveloperSwitch, OnlyTheExactCheckValueMatches)
{
    const std::string right = DeveloperSwitch::CheckValue(0x12345678).GetText();
    std::string upper = right;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string changed = right;
    changed[31] = changed[31] == '0' ? '1' : '0';
    EXPECT_TRUE(DeveloperSwitch::Matches(right.c_str(), 0x12345678));
    // Too short, too long, in upper case, with one digit changed, empty, and a plain 1 as an
    // ordinary boolean option would take.
    for (const std::string& wrong : {right.substr(0, 31), right + "0", upper, changed, std::string(), std::string("1")})
        EXPECT_FALSE(DeveloperSwitch::Matches(wrong.c_str(), 0x12345678)) << wrong;
    EXPECT_FALSE(DeveloperSwitch::Matches(nullptr, 0x12345678));
    EXPECT_FALSE(DeveloperSwitch::Matches(right.c_str(), 0x12345679));
}

TEST(DeveloperSwitch, KeyComesFromTheSettingOrTheDefault)
{
    {
        KeySetting setting(nullptr);
        LogCapture log;
        EXPECT_EQ(DeveloperSwitch::ReadKey(), DeveloperSwitch::kDefaultKey);
        EXPECT_EQ(log.LineCount(), 0u);
    }
    {
        KeySetting setting("0badc0de");
        EXPECT_EQ(DeveloperSwitch::ReadKey(), 0x0BADC0DEu);
    }
    {
        // A malformed setting falls back to the default like a missing one, but with a warning.
        KeySetting setting("secret-ish");
        LogCapture log;
        EXPECT_EQ(DeveloperSwitch::ReadKey(), DeveloperSwitch::kDefaultKey);
        EXPECT_TRUE(log.Contains("RO3_DEVELOPER_KEY is not 8 hexadecimal digits"));
        // The setting's value never reaches the log.
        EXPECT_FALSE(log.Contains("secret-ish"));
    }
}

// scripts/run starts the game with the value tools/developer_check.py
// prints; the game must take it, for the built-in key and for a set one.
TEST(DeveloperSwitch, TheRunScriptsCheckToolPrintsTheValueTheGameTakes)
{
    // The cast gives both list elements one type; a bare nullptr beside a string literal would not
    // compile here.
    for (const char* setting : {static_cast<const char*>(nullptr), "0123abcd"}) {
        // Must be set before popen, since the tool inherits this process's environment.
        KeySetting key(setting);
        const std::string command = "python3 '" + std::string(RO3_SOURCE_DIR) + "/tools/developer_check.py'";
        FILE* tool = popen(command.c_str(), "r");
        ASSERT_NE(tool, nullptr);
        char line[128] = {};
        const bool read = std::fgets(line, sizeof(line), tool) != nullptr;
        // Closed before the first assertion on the output, because a failing ASSERT leaves the
        // test at once.
        const int status = pclose(tool);
        ASSERT_TRUE(read) << (setting != nullptr ? setting : "built-in key");
        EXPECT_EQ(status, 0);
        std::string printed(line);
        while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r'))
            printed.pop_back();
        EXPECT_EQ(printed, DeveloperSwitch::CheckValue(DeveloperSwitch::ReadKey()).GetText())
            << (setting != nullptr ? setting : "built-in key");
        EXPECT_TRUE(DeveloperSwitch::Matches(printed.c_str(), DeveloperSwitch::ReadKey()));
    }
}

} // namespace DeveloperSwitchTestLocal
