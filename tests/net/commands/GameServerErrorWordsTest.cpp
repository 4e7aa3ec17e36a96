#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

// The game server's modules (tools/gameserver/) send the error words; its
// entry, tools/gameserver.py, names each in its help, and the check that every
// word has a text for the player reads the entry. A word a module sends that
// the entry does not name would escape that check.
namespace GameServerErrorWordsTestLocal {

using Ro3Test::PeerProcess;

std::set<std::string> ErrorWords(const std::string& text)
{
    std::set<std::string> words;
    const std::regex word(R"(ERROR_[A-Z0-9_]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        words.insert(it->str());
    return words;
}

TEST(GameServerErrorWords, TheEntryNamesEveryErrorWordItsModulesSend)
{
    const std::set<std::string> named = ErrorWords(PeerProcess::ReadSourceFile("tools/gameserver.py"));
    std::set<std::string> sent;
    int modules = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PeerProcess::SourceRoot() + "/tools/gameserver")) {
        if (entry.path().extension() != ".py")
            continue;
        ++modules;
        const std::set<std::string> words =
            ErrorWords(PeerProcess::ReadSourceFile("tools/gameserver/" + entry.path().filename().string()));
        sent.insert(words.begin(), words.end());
    }
    EXPECT_GT(modules, 5);
    EXPECT_GT(sent.size(), 15u);
    for (const std::string& word : sent)
        EXPECT_EQ(named.count(word), 1u) << word;
}

} // namespace GameServerErrorWordsTestLocal
