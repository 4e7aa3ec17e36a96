/*
 * Checks how a developer roster text is split into friend entries and what a roster reports with
 * neither a chat nor such a text. The parser is called without a roster object, so the first three
 * tests look at its returned entries alone; the last one builds a roster and asks it directly.
 */
#include "menu/friends/FriendRoster.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace FriendRosterTestLocal {

using Ro3::ChatFriendRoster;
using Ro3::FriendRosterEntry;

// Joins address and game name with a bar, so one comparison covers both fields and the order:
// "ted" gives "ted|ted".
std::vector<std::wstring> Nicks(const std::vector<FriendRosterEntry>& entries)
{
    std::vector<std::wstring> nicks;
    for (const FriendRosterEntry& entry : entries)
        nicks.push_back(entry.address + L"|" + entry.gameName);
    return nicks;
}

TEST(ChatFriendRoster, ADeveloperRosterNamesEachFriendOnceTrimmedAndSkipsEmptyNames)
{
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> expected;
    };
    // A repeated name keeps its first place, and case counts: "Ted" and "ted" are two friends.
    const Case cases[] = {
        {L"", {}},
        {L"ted", {L"ted|ted"}},
        {L"ted,ann", {L"ted|ted", L"ann|ann"}},
        {L" ted ,\tann\t", {L"ted|ted", L"ann|ann"}},
        {L",,ted,,", {L"ted|ted"}},
        {L"ted,ann,ted", {L"ted|ted", L"ann|ann"}},
        {L" , ", {}},
        {L"Ted,ted", {L"Ted|Ted", L"ted|ted"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Nicks(ChatFriendRoster::ParseDeveloperRoster(c.text)), c.expected)
            << std::string(c.text, c.text + std::wcslen(c.text));
}

TEST(ChatFriendRoster, EveryDeveloperFriendIsAnAvailableFriendWithAStatus)
{
    const std::vector<FriendRosterEntry> entries = ChatFriendRoster::ParseDeveloperRoster(L"ted,ann");
    ASSERT_EQ(entries.size(), 2u);
    for (const FriendRosterEntry& entry : entries) {
        EXPECT_EQ(entry.state, 4);
        EXPECT_TRUE(entry.available);
        EXPECT_EQ(entry.status, 1);
    }
}

TEST(ChatFriendRoster, ADeveloperRosterIsHeldToItsMostFriends)
{
    std::wstring text;
    // Ten names above the limit, each different, so that dropping duplicates cannot shorten the
    // list.
    for (size_t i = 0; i < ChatFriendRoster::kMaxDeveloperFriends + 10; ++i)
        text += L"friend" + std::to_wstring(i) + L",";
    const std::vector<FriendRosterEntry> entries = ChatFriendRoster::ParseDeveloperRoster(text);
    ASSERT_EQ(entries.size(), ChatFriendRoster::kMaxDeveloperFriends);
    // The first names are the ones kept. Numbering starts at 0, so the last kept is one below the
    // limit.
    EXPECT_EQ(entries.back().address, L"friend" + std::to_wstring(ChatFriendRoster::kMaxDeveloperFriends - 1));
}

TEST(ChatFriendRoster, WithoutAChatOrADeveloperRosterThePlayerIsLoggedOutWithNoFriends)
{
    ChatFriendRoster roster;
    EXPECT_NE(roster.GetLoginState(), Ro3::FriendRoster::kLoggedIn);
    EXPECT_TRUE(roster.GetOwnAddress().empty());
    EXPECT_TRUE(roster.GetEntries().empty());
}

} // namespace FriendRosterTestLocal
