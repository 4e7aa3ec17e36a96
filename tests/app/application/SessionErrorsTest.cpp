#include "app/application/SessionErrors.h"

#include "app/application/ApplicationTestDoubles.h"
#include "app/system/SystemTestDouble.h"
#include "app/text/StringTable.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <cwchar>

namespace SessionErrorsTestLocal {

using namespace Ro3Test;
using Ro3::String;

std::string ReadSource(const std::string& relative)
{
    std::ifstream in(std::string(RO3_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game's English texts: key -> text, as the content generator reads them.
std::map<std::string, std::string> EnglishTexts()
{
    std::map<std::string, std::string> texts;
    std::istringstream lines(ReadSource("content/game/strings/en.txt"));
    const std::regex entry(R"(^\s*([^#=\s][^=]*?)\s*=\s*(.*?)\s*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_match(line, match, entry))
            texts[match[1]] = match[2];
    }
    return texts;
}

// Every error the game server can name, by its protocol's codes (1 to 16) or
// by the code words the local game server sends, has a text for the player.
TEST(SessionErrors, EveryErrorTheGameServerNamesHasAPlayersText)
{
    const std::map<std::string, std::string> texts = EnglishTexts();
    ASSERT_GT(texts.size(), 100u);
    std::set<std::string> words;
    for (int32_t code = 1; code < Ro3::kSessionErrorCodeCount; ++code) {
        std::string name;
        for (const wchar_t* c = Ro3::GetSessionErrorName(code); *c != 0; ++c)
            name.push_back(static_cast<char>(*c));
        words.insert(name);
    }
    const std::string server = ReadSource("tools/gameserver.py");
    ASSERT_FALSE(server.empty());
    const std::regex word(R"(ERROR_[A-Z0-9_]+)");
    for (auto it = std::sregex_iterator(server.begin(), server.end(), word); it != std::sregex_iterator(); ++it)
        words.insert(it->str());
    EXPECT_GT(words.size(), 20u);
    for (const std::string& name : words) {
        const auto found = texts.find(name);
        EXPECT_TRUE(found != texts.end() && !found->second.empty()) << name;
    }
}

class PlayerTexts : public ::testing::Test {
protected:
    PlayerTexts() : app(journal)
    {
        document.Parse("<strings><group><s id='ERROR_WRONGPASSWORD'>The password is wrong.</s>"
                       "<s id='ERROR_EMPTY'></s><s id='network'>Network</s></group></strings>");
        auto* table = new Ro3::StringTable(document.RootElement());
        table->Build();
        Ro3::CommandLineOptions options("game.exe -installation 00112233445566778899aabbccddeeff");
        initialized = system.Initialize(nullptr, &options, table, nullptr, &app);
    }

    Journal journal;
    TiXmlDocument document;
    TestSystem system;
    TestApplication app;
    bool initialized = false;
};

TEST_F(PlayerTexts, ACodeWordWithATextShowsTheTextAnyOtherTextStandsAsItIs)
{
    ASSERT_TRUE(initialized);
    struct Case {
        const wchar_t* server;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {L"ERROR_WRONGPASSWORD", L"The password is wrong."},
        {L"ERROR_SOMETHINGNEW", L"ERROR_SOMETHINGNEW"},
        {L"ERROR_EMPTY", L"ERROR_EMPTY"},
        {L"no such tournament", L"no such tournament"},
        // Only code words: another key of the table, or a word with more around it, stays.
        {L"network", L"network"},
        {L"ERROR_WRONGPASSWORD please", L"ERROR_WRONGPASSWORD please"},
        {L"ERROR_", L"ERROR_"},
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ro3::PlayerErrorText(c.server), c.shown) << std::string(c.server, c.server + std::wcslen(c.server));
}

// The session error box of the race's menus shows the player's text for a
// code word the server sent as its message.
TEST_F(PlayerTexts, TheSessionErrorBoxShowsThePlayersText)
{
    ASSERT_TRUE(initialized);
    TokenStack stack;
    String dialog;
    Ro3::HandleSessionError(&stack, 5, dialog, L"ERROR_WRONGPASSWORD");
    EXPECT_STREQ(dialog.GetText(), "networkbox");
    ASSERT_EQ(stack.tokenIds, std::vector<std::string>{"networkbox_message"});
    EXPECT_EQ(stack.tokenTexts.back(), L"The password is wrong.");
}

} // namespace SessionErrorsTestLocal
