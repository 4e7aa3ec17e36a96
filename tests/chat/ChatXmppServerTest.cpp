// The game's chat model through the chat program (tools/chatpeer.py --xmpp)
// to a real XMPP server (prosody, tools/chatserver.py): the chat name is an
// account made in-band when the game pairs, and a plain XMPP client that is
// not our chat program (tests/chat/data/plain_xmpp_client.py) befriends the
// player, hears his message and answers it; Find lists only accounts the
// server holds.
#include "chat/ChatWorld.h"
#include "platform/process/ChildProcess.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChatXmppServerTestLocal {

using Ro3::XmppManager;
using Ro3::XmppRosterEntry;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::PollUntil;

// A program whose output lines the test reads as they come.
struct Watched {
    Ro3::ChildProcess child;
    std::string output;

    bool Start(const std::vector<std::string>& arguments)
    {
        std::string error;
        if (child.Start(arguments, error) != Ro3::ChildProcess::Started)
            return false;
        fcntl(child.GetOutputFd(), F_SETFL, fcntl(child.GetOutputFd(), F_GETFL) | O_NONBLOCK);
        return true;
    }
    void Read()
    {
        char buffer[4096];
        ssize_t count;
        while ((count = read(child.GetOutputFd(), buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(count));
    }
    bool Saw(const std::string& line) const { return output.find(line + "\n") != std::string::npos; }
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The chat server and the game's chat program on it, the game's chat model
// linked to that program with its player ("Skier") logged in to the game.
struct XmppRoad {
    Ro3Test::PeerProcess server;
    Ro3Test::PeerProcess chat;
    ChatWorld world;

    bool Start()
    {
        if (!server.StartToolServer("chatserver.py", {"--folder", "@DIR@/server"}))
            return false;
        if (!chat.StartToolServer("chatpeer.py", {"--port", "0", "--xmpp",
                                                  "127.0.0.1:" + std::to_string(server.GetPort()), "--state", "@DIR@"}))
            return false;
        world.GameLogin(true);
        Ro3::SetChatPort(chat.GetPort());
        world.manager->GetConnection()->Connect();
        return true;
    }
    std::string Logs() const
    {
        return "\nchat program:\n" + ReadText(chat.GetFolder() + "/requests.log") + "\nprosody:\n" +
               ReadText(server.GetFolder() + "/server/prosody.log");
    }
    bool Until(const std::function<bool()>& condition, Watched* other = nullptr)
    {
        return PollUntil(
            [&] {
                world.manager->Update(0.016);
                if (other != nullptr)
                    other->Read();
            },
            condition, 60.0);
    }
    const XmppRosterEntry* Entry(const wchar_t* id) { return world.manager->FindRosterEntryById(id); }
};

TEST(ChatXmppServerTest, APlainXmppClientHearsTheGamesMessageAndTheGameHearsItsAnswer)
{
    XmppRoad road;
    ASSERT_TRUE(road.Start()) << road.server.GetError() << road.chat.GetError();
    XmppManager& manager = *road.world.manager;
    ASSERT_TRUE(road.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_PAIRED; })) << road.Logs();
    // The game's nick is the account's name on the server.
    EXPECT_EQ(manager.GetOwnEntry().id, L"skier@localhost");
    EXPECT_EQ(manager.GetOwnEntry().name, L"Skier");

    Watched plain;
    ASSERT_TRUE(plain.Start({"/usr/bin/python3", Ro3Test::PeerProcess::SourceRoot() +
                                                     "/tests/chat/data/plain_xmpp_client.py",
                             "127.0.0.1", std::to_string(road.server.GetPort()), "carl@localhost", "carl-pw",
                             "skier@localhost"}));
    // Carl asks for the player's friendship; the player approves it.
    ASSERT_TRUE(road.Until(
        [&] {
            const XmppRosterEntry* carl = road.Entry(L"carl@localhost");
            return carl != nullptr && carl->subscription == XmppRosterEntry::ASKS_FRIENDSHIP;
        },
        &plain))
        << plain.output << road.Logs();
    manager.SendApprove(L"carl@localhost");
    ASSERT_TRUE(road.Until(
        [&] {
            const XmppRosterEntry* carl = road.Entry(L"carl@localhost");
            return carl != nullptr && carl->subscription == XmppRosterEntry::FRIENDS && carl->presence == 1;
        },
        &plain))
        << plain.output << road.Logs();
    // Carl plays no game; he sees the player online in this game.
    EXPECT_EQ(road.Entry(L"carl@localhost")->activeGame, -1);
    ASSERT_TRUE(road.Until([&] { return plain.Saw("online skier@localhost Ski"); }, &plain)) << plain.output;

    manager.SendChatMessage(L"carl@localhost", L"Race at eight?");
    ASSERT_TRUE(road.Until([&] { return plain.Saw("message skier@localhost Race at eight?"); }, &plain))
        << plain.output << road.Logs();
    ASSERT_TRUE(road.Until(
        [&] {
            const XmppRosterEntry* carl = road.Entry(L"carl@localhost");
            for (const Ro3::ChatStringPair& line : carl->chatLines)
                if (line.received == 1 && line.text == L"Seen: Race at eight?")
                    return true;
            return false;
        },
        &plain))
        << plain.output << road.Logs();
    // The password the chat program made for the player's account is kept
    // for its owner alone and never logged.
    const std::string accounts = road.chat.GetFolder() + "/accounts.json";
    EXPECT_NE(ReadText(accounts).find("\"skier\""), std::string::npos);
    struct stat info{};
    ASSERT_EQ(stat(accounts.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    plain.child.CloseInput();
}

// The answers to the game's searches the chat program sent, one a line, in order.
std::vector<std::string> SearchAnswers(const std::string& log)
{
    std::vector<std::string> answers;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("out: searchResult", 0) == 0)
            answers.push_back(line.substr(5));
    return answers;
}

TEST(ChatXmppServerTest, FindListsOnlyAccountsTheChatServerHolds)
{
    XmppRoad road;
    ASSERT_TRUE(road.Start()) << road.server.GetError() << road.chat.GetError();
    XmppManager& manager = *road.world.manager;
    ASSERT_TRUE(road.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_PAIRED; })) << road.Logs();
    // Carl's account is made by a plain XMPP client, not by our chat program.
    Watched plain;
    ASSERT_TRUE(plain.Start({"/usr/bin/python3", Ro3Test::PeerProcess::SourceRoot() +
                                                     "/tests/chat/data/plain_xmpp_client.py",
                             "127.0.0.1", std::to_string(road.server.GetPort()), "carl@localhost", "carl-pw",
                             "skier@localhost"}));
    ASSERT_TRUE(road.Until([&] { return plain.Saw("session started"); }, &plain)) << plain.output;

    // A name no account has finds nobody (the game then says "Nobody found."),
    // the account that exists is found, and each answer comes in the order asked.
    const std::string log = road.chat.GetFolder() + "/requests.log";
    manager.SendSearch(L"Qzxwv", 0);
    manager.SendSearch(L"Carl", 0);
    ASSERT_TRUE(road.Until([&] { return SearchAnswers(ReadText(log)).size() >= 2; })) << road.Logs();
    const std::vector<std::string> answers = SearchAnswers(ReadText(log));
    EXPECT_EQ(answers[0], "searchResult") << road.Logs();
    const std::string carl = "searchResult 14 carl@localhost 4 Carl ";
    EXPECT_EQ(answers[1].substr(0, carl.size()), carl) << road.Logs();
    plain.child.CloseInput();
}

} // namespace ChatXmppServerTestLocal
