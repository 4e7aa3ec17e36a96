/*
 * Checks the text format of the chat link in both directions: the Build functions that write
 * commands, the ReadString and ReadNumber steps that take fields apart, and whole messages fed to
 * a manager through ChatWorld. The readers share a position that each successful read moves on, so
 * fields are taken strictly in order. Whole messages are judged by their effect on the login
 * state, roster, conversations and group races, and by the log lines for text that cannot be read.
 * Tables of cases put valid input beside its nearest invalid neighbours.
 */
#include "chat/XmppMessageParser.h"

#include "chat/ChatWorld.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace XmppMessageParserTestLocal {

using Ro3::XmppManager;
using Ro3::XmppMessageParser;
using Ro3ChatTest::Account;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::EntryFields;
using Ro3ChatTest::S;

TEST(XmppMessageParserTest, BuildersWriteTheLinkTexts)
{
    struct Case {
        std::wstring built;
        std::wstring expected;
    };
    // An empty string still has its count and the space after it. At the end of a command that
    // leaves a trailing space, as in "setActiveStatus 1 0 "; in the middle the separator of the
    // next field follows, hence the two spaces in "0  2 pw". Plain numbers, such as the 2 in
    // setPresence, go without a count.
    const std::vector<Case> cases = {
        {XmppMessageParser::BuildGetVersion(), L"getVersion"},
        {XmppMessageParser::BuildAuth(L"Skier", L"Ski", L"AT_ZEB_MAIN"), L"auth 5 Skier 3 Ski 11 AT_ZEB_MAIN"},
        {XmppMessageParser::BuildUserLoggedOut(), L"userLoggedOut"},
        {XmppMessageParser::BuildAssociate(L"a", L"Ski", L"", L"pw", L"c p"), L"associate 1 a 3 Ski 0  2 pw 3 c p"},
        {XmppMessageParser::BuildSetPresence(2, L"out skiing"), L"setPresence 2 10 out skiing"},
        {XmppMessageParser::BuildSetActiveStatus(1, L""), L"setActiveStatus 1 0 "},
        {XmppMessageParser::BuildSendMessage(L"bob@x", L"hi there"), L"sendMessage 5 bob@x 8 hi there"},
        {XmppMessageParser::BuildAdd(L"Eve"), L"add 3 Eve"},
        {XmppMessageParser::BuildRemove(L"id1"), L"remove 3 id1"},
        {XmppMessageParser::BuildDecline(L"id1"), L"decline 3 id1"},
        {XmppMessageParser::BuildApprove(L"id1"), L"approve 3 id1"},
        {XmppMessageParser::BuildCancel(L"id1"), L"cancel 3 id1"},
        {XmppMessageParser::BuildSearch(2, L"Ski", L"bo b"), L"search 2 3 Ski 4 bo b"},
        {XmppMessageParser::BuildLoginUserById(4711, L"secret"), L"loginUserById 4711 6 secret"},
        {XmppMessageParser::BuildLoginUser(L"neo", L"pw"), L"loginUser 3 neo 2 pw"},
        {XmppMessageParser::BuildLogoutUser(), L"logoutUser"},
        {XmppMessageParser::BuildRegCheckUserName(L"neo"), L"regCheckUserName 3 neo"},
        {XmppMessageParser::BuildRegRegister(L"neo", L"pw", L"x", 1, 0, L"de"), L"regRegister 3 neo 2 pw 1 x 1 0 2 de"},
        // Counted in characters (UTF-16 units), not bytes.
        {XmppMessageParser::BuildAdd(L"J\u00fcrg"), L"add 4 J\u00fcrg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

TEST(XmppMessageParserTest, StringFieldsAreReadByTheirCount)
{
    // The field rest stands for what follows a command word; both strings are read from it one
    // after the other.
    struct Case {
        std::wstring rest;
        bool valid;
        std::wstring first;
        std::wstring second;
    };
    // The count decides where a string ends, so "5 a b c" gives "a b c" with its spaces. A final
    // count of 0 needs no space behind it. Refused are a count beyond the text (6 for "hello"), a
    // negative count, a count with no text after it, and a word that is not a number.
    const std::vector<Case> cases = {
        {L"5 alice 5 hello", true, L"alice", L"hello"},
        {L"5 a b c 3 x y", true, L"a b c", L"x y"},
        {L"0  5 hello", true, L"", L"hello"},
        {L"5 alice 0", true, L"alice", L""},
        {L"5 alice 6 hello", false, L"", L""},
        {L"-1 x 1 y", false, L"", L""},
        {L"5", false, L"", L""},
        {L"zz alice", false, L"", L""},
        {L"", false, L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rest.begin(), c.rest.end()));
        size_t pos = 0;
        std::wstring first;
        std::wstring second;
        // The second read starts where the first one left pos and is skipped when the first fails.
        const bool valid = XmppMessageParser::ReadString(c.rest, pos, first) &&
                           XmppMessageParser::ReadString(c.rest, pos, second);
        EXPECT_EQ(valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(second, c.second);
            // Both fields together must use up the text exactly.
            EXPECT_EQ(pos, c.rest.size());
        }
    }
}

// The base follows the prefix as in C: 0x10 is 16 and 010 is octal 8. With endAllowed false
// something must follow the number, so "12" is refused and "12 " is accepted.
TEST(XmppMessageParserTest, NumbersReadAsTheEngineReadsThem)
{
    struct Case {
        std::wstring word;
        bool endAllowed;
        bool valid;
        int32_t value;
    };
    const std::vector<Case> cases = {
        {L"12", true, true, 12},   {L"12", false, false, 0}, {L"12 ", false, true, 12},
        {L"0x10", true, true, 16}, {L"010", true, true, 8},  {L"x", true, false, 0},
        {L"1\u00e9", true, false, 0}, {L"", true, false, 0},
    };
    for (const Case& c : cases) {
        size_t pos = 0;
        // No case expects -99, so an accepted number that was not written to value would be
        // noticed.
        int32_t value = -99;
        EXPECT_EQ(XmppMessageParser::ReadNumber(c.word, pos, c.endAllowed, value), c.valid);
        if (c.valid) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(XmppMessageParserTest, VersionAndAuthFailedSetTheLoginState)
{
    struct Case {
        std::wstring message;
        int32_t state;
        bool logsInvalid;
    };
    // For 0 to 5 the number behind authFailed becomes the login state as it stands. The neighbours
    // 6 and -1 are logged as invalid and leave the state idle. A version other than 1 is a state
    // of its own, not an invalid message.
    const std::vector<Case> cases = {
        {L"version 1", XmppManager::LOGIN_IDLE, false},
        {L"version 2", XmppManager::LOGIN_VERSION_ERROR, false},
        {L"authFailed 0", 0, false},
        {L"authFailed 3", 3, false},
        {L"authFailed 5", 5, false},
        {L"authFailed 6", XmppManager::LOGIN_IDLE, true},
        {L"authFailed -1", XmppManager::LOGIN_IDLE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
        // A fresh world for each case, so no state is left over from the case before.
        ChatWorld world;
        LogCapture log;
        world.Feed(c.message);
        EXPECT_EQ(world.manager->GetLoginState(), c.state);
        EXPECT_EQ(log.Contains("invalid AuthFailed message received."), c.logsInvalid);
    }
}

TEST(XmppMessageParserTest, UnknownAndEmptyMessagesAreReported)
{
    // Command words are matched with their case: "Version 1" is unknown although "version 1" is a
    // command.
    for (const std::wstring message : {L"", L"hello 1", L"Version 1"}) {
        ChatWorld world;
        LogCapture log;
        world.Feed(message);
        EXPECT_TRUE(log.Contains("XmppManager::ParseMessage: failed to parse a command"));
    }
}

TEST(XmppMessageParserTest, RosterAccountsBecomeLowerCasePlatformKeys)
{
    ChatWorld world;
    // An account is a number, a game id and a user name. The key joins the first two in lower
    // case, so (2, Ski) becomes "2_ski"; the user name is kept in userNames at the same index.
    world.Feed(L"fullRoster " + EntryFields(L"id1", L"Bob", 4, 1, {{2, L"Ski", L"bobby"}, {7, L"ABC", L"b"}}));
    ASSERT_EQ(world.manager->GetRoster().size(), 1u);
    const Ro3::XmppRosterEntry& entry = world.manager->GetRoster()[0];
    ASSERT_EQ(entry.platformKeys.size(), 2u);
    EXPECT_STREQ(entry.platformKeys[0].GetText(), "2_ski");
    EXPECT_STREQ(entry.platformKeys[1].GetText(), "7_abc");
    EXPECT_EQ(entry.userNames[0], L"bobby");
    EXPECT_EQ(entry.extraNumber2, 7);
    // The game is "Ski" on the command line; its key is looked up in lower case like the stored ones.
    ASSERT_NE(world.manager->FindRosterEntryByName(L"bobby"), nullptr);
    EXPECT_EQ(world.manager->FindRosterEntryByName(L"bobby")->id, L"id1");
    // "b" is a user name of this contact too, but under "7_abc". The lookup by name counts
    // accounts of the running game alone.
    EXPECT_EQ(world.manager->FindRosterEntryByName(L"b"), nullptr);
}

// The number counts accounts from 1, while activeGame is an index from 0: with two accounts, 1 and
// 2 become 0 and 1, and every other number gives -1, for no game.
TEST(XmppMessageParserTest, TheFirstExtraNumberNamesTheAccountTheContactPlaysIn)
{
    const std::vector<Account> two = {{2, L"Ski", L"bobby"}, {7, L"Golf", L"bob7"}};
    struct Case {
        // Kept as text so that a case can choose the notation, such as 0x2.
        const wchar_t* playing;
        std::vector<Account> accounts;
        int32_t activeGame;
        std::string key;
    };
    const Case cases[] = {
        {L"0", two, -1, ""},          // none
        {L"1", two, 0, "2_ski"},      // counted from 1
        {L"2", two, 1, "7_golf"},     // the last account
        {L"3", two, -1, ""},          // one past the accounts
        {L"2147483647", two, -1, ""}, // far past them
        {L"-1", two, -1, ""},         // below
        {L"0x2", two, 1, "7_golf"},   // numbers are read as every number of the grammar
        {L"1", {}, -1, ""},           // no accounts at all
    };
    for (const Case& c : cases) {
        ChatWorld world;
        world.Feed(L"fullRoster " + EntryFields(L"id1", L"Bob", 4, 1, c.accounts, L"", c.playing));
        ASSERT_EQ(world.manager->GetRoster().size(), 1u) << c.playing;
        const Ro3::XmppRosterEntry& entry = world.manager->GetRoster()[0];
        EXPECT_EQ(entry.activeGame, c.activeGame) << c.playing;
        if (c.activeGame >= 0) {
            EXPECT_EQ(std::string(entry.platformKeys[static_cast<size_t>(entry.activeGame)].GetText()), c.key)
                << c.playing;
        }
        // The number itself stays as it came.
        std::string ascii;
        // The cases are plain ASCII, so narrowing each character keeps its value for strtoll.
        for (wchar_t ch : std::wstring(c.playing))
            ascii.push_back(static_cast<char>(ch));
        // Base 0 makes strtoll follow the same prefixes as the parser, so "0x2" is expected as 2.
        // Numbers that name no account are stored unchanged as well.
        EXPECT_EQ(entry.extraNumber1, static_cast<int32_t>(std::strtoll(ascii.c_str(), nullptr, 0))) << c.playing;
    }
}

TEST(XmppMessageParserTest, AnUpdateChangesOrEndsTheGameAContactPlays)
{
    ChatWorld world;
    const std::vector<Account> two = {{2, L"Ski", L"bobby"}, {7, L"Golf", L"bob7"}};
    world.Feed(L"fullRoster " + EntryFields(L"id1", L"Bob", 4, 1, two, L"", L"1"));
    ASSERT_EQ(world.manager->GetRoster().at(0).activeGame, 0);
    // The index is worked out anew from the number and the accounts of each update: 2 out of two
    // accounts gives 1.
    world.Feed(L"entryUpdated " + EntryFields(L"id1", L"Bob", 4, 1, two, L"", L"2"));
    EXPECT_EQ(world.manager->GetRoster().at(0).activeGame, 1);
    // Fewer accounts than the old game's position: no game, not an old index past the end.
    world.Feed(L"entryUpdated " + EntryFields(L"id1", L"Bob", 4, 1, {{2, L"Ski", L"bobby"}}, L"", L"2"));
    EXPECT_EQ(world.manager->GetRoster().at(0).activeGame, -1);
    // A single added entry gets its active game by the same rule as entries of a full roster.
    world.Feed(L"entryAdded " + EntryFields(L"id2", L"Cid", 4, 1, two, L"", L"2"));
    const Ro3::XmppRosterEntry* added = world.manager->FindRosterEntryById(L"id2");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->activeGame, 1);
}

TEST(XmppMessageParserTest, FullRosterWithoutEntriesEmptiesTheRosterAndABadEntryDropsTheMessage)
{
    ChatWorld world;
    world.Feed(L"fullRoster " + EntryFields(L"a", L"A", 4, 1) + L" " + EntryFields(L"b", L"B", 4, 0));
    ASSERT_EQ(world.manager->GetRoster().size(), 2u);
    {
        LogCapture log;
        // The second entry claims three accounts but carries one.
        std::wstring bad = EntryFields(L"d", L"D", 4, 1);
        // Without accounts the entry's text ends in their count, 0. Making it 3 and appending one
        // account, "2 1 x 1 y", lets the parser run out of text while it looks for the second.
        bad.back() = L'3';
        world.Feed(L"fullRoster " + EntryFields(L"c", L"C", 4, 1) + L" " + bad + L" 2 1 x 1 y");
        EXPECT_TRUE(log.Contains("XmppMessageParser: invalid FullRoster message received."));
        // A full roster is taken as a whole or not at all: the valid entry "c" ahead of the bad
        // one is dropped with it, and the two earlier contacts stay.
        EXPECT_EQ(world.manager->GetRoster().size(), 2u);
    }
    // No entries is a valid roster, unlike a broken one, so this one does replace the old list.
    world.Feed(L"fullRoster");
    EXPECT_TRUE(world.manager->GetRoster().empty());
}

TEST(XmppMessageParserTest, MessageFromAStrangerIsDroppedAndLongConversationsKeep450Lines)
{
    ChatWorld world;
    world.Feed(L"fullRoster " + EntryFields(L"a b", L"Ann", 4, 1));
    // A sender outside the roster gets no entry of its own, and the message does not count as
    // unread.
    world.Feed(L"message " + S(L"nobody") + L" " + S(L"hi"));
    EXPECT_TRUE(world.manager->GetRoster()[0].chatLines.empty());
    EXPECT_FALSE(world.manager->HasUnread());
    // The contact's id "a b" contains a space, which its count carries through.
    for (int i = 1; i <= 501; ++i)
        world.Feed(L"message " + S(L"a b") + L" " + S(L"line " + std::to_wstring(i)));
    const auto& lines = world.manager->GetRoster()[0].chatLines;
    ASSERT_EQ(lines.size(), 450u);
    EXPECT_EQ(lines.front().text, L"line 52");
    EXPECT_EQ(lines.back().text, L"line 501");
    EXPECT_EQ(lines.back().received, 1);
    EXPECT_TRUE(world.manager->HasUnread());
}

TEST(XmppMessageParserTest, GroupRaceAnnouncementsAndWithdrawals)
{
    ChatWorld world;
    // Here 1 announces a race and 77 is its id; 4 is the weather, followed by the group's name,
    // the start in milliseconds and the duration in seconds. Two more numbers and a text are still
    // to come.
    const std::wstring head = L"groupRace 1 77 3 4 " + S(L"Crew") + L" 1700000000000 3725";
    {
        LogCapture log;
        // An announcement that ends before those last fields is logged and not listed.
        world.Feed(head);
        EXPECT_TRUE(log.Contains("XmppMessageParser: no optional GroupRace parameter received."));
        EXPECT_TRUE(world.manager->GetGroupRaces().empty());
    }
    world.Feed(head + L" 1 2 " + S(L"opt"));
    ASSERT_EQ(world.manager->GetGroupRaces().size(), 1u);
    const Ro3::ChatRecord& race = world.manager->GetGroupRaces()[0];
    EXPECT_EQ(race.groupRaceId, 77);
    EXPECT_EQ(race.weather, 4);
    EXPECT_EQ(race.groupName, L"Crew");
    EXPECT_EQ(race.durationSeconds, 3725);
    // The start is kept in seconds: 1700000000000 ms divided by 1000.
    EXPECT_EQ(race.start.GetSeconds(), 1700000000);
    EXPECT_EQ(race.optionText, L"opt");
    // Withdrawing an unknown id changes nothing; the listed one goes.
    world.Feed(L"groupRace 0 5");
    EXPECT_EQ(world.manager->GetGroupRaces().size(), 1u);
    world.Feed(L"groupRace 0 77");
    EXPECT_TRUE(world.manager->GetGroupRaces().empty());
    LogCapture log;
    // A start that is no number does not cost the race its place: it is logged, and the race is
    // listed with a start of 0.
    world.Feed(L"groupRace 1 78 3 4 " + S(L"Crew") + L" soon 60 1 2 " + S(L""));
    EXPECT_TRUE(log.Contains("XmppMessageParser: invalid GroupRace start time."));
    ASSERT_EQ(world.manager->GetGroupRaces().size(), 1u);
    EXPECT_EQ(world.manager->GetGroupRaces()[0].start.GetSeconds(), 0);
}

TEST(XmppMessageParserTest, MessagesWithoutEffectAndTrailingWords)
{
    ChatWorld world;
    world.Feed(L"fullRoster " + EntryFields(L"a", L"Ann", 4, 1));
    LogCapture log;
    // The command words of this message and the next are known, so they must pass without a parse
    // error even though they change nothing here.
    world.Feed(L"loginFailed " + S(L"bad password"));
    world.Feed(L"userData " + S(L"a") + L" " + S(L"b") + L" " + S(L"c") + L" 1 0 " + S(L"d"));
    EXPECT_EQ(log.Count("failed to parse a command"), 0);
    EXPECT_EQ(log.Count("invalid"), 0);
    EXPECT_EQ(world.manager->GetRoster().size(), 1u);
    // This command needs no fields, so the words behind it are ignored and the logout still
    // empties the roster.
    world.Feed(L"userLoggedOut with some words");
    EXPECT_TRUE(world.manager->GetRoster().empty());
    EXPECT_EQ(log.Count("failed to parse a command"), 0);
}

} // namespace XmppMessageParserTestLocal
