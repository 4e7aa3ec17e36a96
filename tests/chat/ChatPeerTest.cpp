// The chat model against the local chat peer (tools/chatpeer.py): a whole
// pairing with roster and messages, and the peer's hostile modes, which the
// link must survive or end cleanly.
#include "chat/ChatWorld.h"
#include "support/LogCapture.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ChatPeerTestLocal {

using Ro3::XmppManager;
using Ro3ChatTest::ChatWorld;
using Ro3ChatTest::PollUntil;

std::string PeerLog(const Ro3Test::PeerProcess& peer)
{
    std::ifstream in(peer.GetFolder() + "/requests.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct PeerRun {
    ChatWorld world;
    Ro3Test::PeerProcess peer;

    bool Start(const std::vector<std::string>& options)
    {
        if (!StartPeer(options))
            return false;
        ConnectGame();
        return true;
    }
    bool StartPeer(const std::vector<std::string>& options)
    {
        std::vector<std::string> all = {"--port", "0"};
        all.insert(all.end(), options.begin(), options.end());
        return peer.StartToolServer("chatpeer.py", all);
    }
    void ConnectGame()
    {
        Ro3::SetChatPort(peer.GetPort());
        world.manager->GetConnection()->Connect();
    }
    bool Until(const std::function<bool()>& condition, double seconds = 20.0)
    {
        return PollUntil([&] { world.manager->Update(0.016); }, condition, seconds);
    }
};

TEST(ChatPeerTest, PairsSendsTheRosterAndAMessageAndHearsTheAnswer)
{
    PeerRun run;
    run.world.GameLogin(true);
    ASSERT_TRUE(run.Start({"--user", "me", "--contacts", "zoe:4:1,Bob:0:0,ann:4:1,Cy:5:1", "--say", "ann:hello",
                           "--echo"}))
        << run.peer.GetError();
    XmppManager& manager = *run.world.manager;
    ASSERT_TRUE(run.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_PAIRED && manager.HasUnread(); }));
    std::vector<std::wstring> names;
    for (const Ro3::XmppRosterEntry& entry : manager.GetRoster())
        names.push_back(entry.name);
    // Unread first, then online requests before friends by name, offline, strangers last.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"ann", L"zoe", L"Bob", L"Cy"}));
    ASSERT_EQ(manager.GetRoster()[0].chatLines.size(), 1u);
    EXPECT_EQ(manager.GetRoster()[0].chatLines[0].text, L"hello");
    manager.SendChatMessage(L"ann@chat", L"hi ann");
    ASSERT_TRUE(run.Until([&] { return manager.GetRoster()[0].chatLines.size() == 2; }));
    EXPECT_EQ(manager.GetRoster()[0].chatLines[1].text, L"echo: hi ann");
    const std::string log = PeerLog(run.peer);
    EXPECT_NE(log.find("in: auth 5 Skier 3 Ski 0 "), std::string::npos);
    EXPECT_NE(log.find("in: sendMessage 8 ann@chat 6 hi ann"), std::string::npos);
}

TEST(ChatPeerTest, AContactPlayingAGameArrivesWithItAndTheGamesIcon)
{
    PeerRun run;
    run.world.GameLogin(true);
    // ann plays this game, zoe another one that she has no account in yet,
    // Bob a game without an icon; Cy plays nothing.
    ASSERT_TRUE(run.Start({"--user", "me", "--contacts", "ann:4:1,zoe:4:1,Bob:4:1,Cy:4:1", "--playing", "ann",
                           "--playing", "zoe:Golf", "--playing", "Bob:Chess", "--game-icon", "Ski:Ski Cup",
                           "--game-icon", "Golf:Golf Tour"}))
        << run.peer.GetError();
    XmppManager& manager = *run.world.manager;
    ASSERT_TRUE(run.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_PAIRED && manager.GetRoster().size() == 4; }));
    auto playing = [&](const wchar_t* id) -> std::string {
        const Ro3::XmppRosterEntry* entry = manager.FindRosterEntryById(id);
        if (entry == nullptr)
            return "missing";
        if (entry->activeGame < 0)
            return "none";
        return entry->platformKeys.at(static_cast<size_t>(entry->activeGame)).GetText();
    };
    EXPECT_EQ(playing(L"ann@chat"), "2_ski");
    EXPECT_EQ(playing(L"zoe@chat"), "2_golf");
    EXPECT_EQ(playing(L"bob@chat"), "2_chess");
    EXPECT_EQ(playing(L"cy@chat"), "none");
    ASSERT_NE(manager.GetGameIconTexture(), nullptr);
    EXPECT_EQ(manager.GetIconTable().count("2_ski"), 1u);
    EXPECT_EQ(manager.GetIconTable().count("2_golf"), 1u);
    EXPECT_EQ(manager.GetIconTable().count("2_chess"), 0u);
    EXPECT_EQ(manager.GetGameName("2_golf"), L"Golf Tour");
    // The icon is the peer's disc: opaque inside, transparent in the corner.
    const Ro3::XmppImgCell& ski = manager.GetIconTable().at("2_ski");
    ASSERT_NE(ski.pixels, nullptr);
    ASSERT_EQ(ski.pixels->size(), 64u * 64u);
    EXPECT_FLOAT_EQ((*ski.pixels)[32 * 64 + 32].a, 1.0f);
    EXPECT_FLOAT_EQ((*ski.pixels)[0].a, 0.0f);
}

TEST(ChatPeerTest, HostilePeersAreSurvivedOrCutOffCleanly)
{
    struct Case {
        const char* mode;
        const char* logged;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"oversize", "invalid command length received", true},
        {"negative", "invalid command length received", true},
        {"badutf8", "error during UTF16 conversion", false},
        {"drip", "", false},
        {"flood", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        LogCapture log;
        PeerRun run;
        ASSERT_TRUE(run.Start({"--hostile", c.mode, "--flood-seconds", "1"})) << run.peer.GetError();
        XmppManager& manager = *run.world.manager;
        ASSERT_TRUE(run.Until([&] { return manager.IsLinkConnected(); }));
        ASSERT_TRUE(run.Until([&] {
            return PeerLog(run.peer).find(std::string("hostile: ") + c.mode) != std::string::npos;
        }));
        if (c.closes) {
            ASSERT_TRUE(run.Until([&] { return log.Contains(c.logged); }));
            EXPECT_EQ(manager.GetConnection()->GetBufferedBytes(), 0u);
        } else if (*c.logged != 0) {
            ASSERT_TRUE(run.Until([&] { return log.Contains(c.logged); }));
        }
        if (std::string(c.mode) == "drip") {
            ASSERT_TRUE(run.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_VERSION_ERROR; }));
        }
        if (!c.closes) {
            // Every byte sent has been taken off the socket and the link still stands.
            ASSERT_TRUE(run.Until([&] { return manager.GetConnection()->GetBufferedBytes() == 0; }));
            EXPECT_TRUE(manager.IsLinkConnected());
            EXPECT_TRUE(manager.GetRoster().empty());
        }
    }
}

TEST(ChatPeerTest, ARosterOfTenThousandContactsArrivesInOrder)
{
    PeerRun run;
    ASSERT_TRUE(run.Start({"--hostile", "hugeroster"})) << run.peer.GetError();
    XmppManager& manager = *run.world.manager;
    ASSERT_TRUE(run.Until([&] { return manager.GetRoster().size() == 10000; }, 60.0));
    const auto& roster = manager.GetRoster();
    for (size_t i = 0; i + 1 < roster.size(); ++i)
        ASSERT_FALSE(XmppManager::BelongsAfter(roster[i], roster[i + 1])) << i;
    EXPECT_NE(roster.front().presence, 0);
    EXPECT_EQ(roster.back().presence, 0);
}

// A client of the peer that connects and says nothing, from a source
// address of the loopback net (127.0.0.2, ...) when one is given, which the
// peer sees as another client; -1 when it could not connect.
int ConnectSilent(int port, const char* source = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    if (source != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &local.sin_addr) != 1 ||
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// True once the peer closed the connection, waiting at most the time given.
bool ClosedWithin(int fd, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 50) > 0) {
            char byte;
            if (recv(fd, &byte, 1, MSG_DONTWAIT) <= 0)
                return true;
        }
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(ChatPeerTest, AClientThatConnectsFirstAndSaysNothingKeepsNoAnswerFromTheGame)
{
    PeerRun run;
    run.world.GameLogin(true);
    ASSERT_TRUE(run.StartPeer({"--user", "me", "--contacts", "ann:4:1", "--say", "ann:hello", "--echo"}))
        << run.peer.GetError();
    const int silent = ConnectSilent(run.peer.GetPort());
    ASSERT_LE(0, silent);
    ASSERT_TRUE(PollUntil([] {}, [&] { return PeerLog(run.peer).find("connected") != std::string::npos; }));
    run.ConnectGame();
    XmppManager& manager = *run.world.manager;
    ASSERT_TRUE(run.Until([&] { return manager.GetLoginState() == XmppManager::LOGIN_PAIRED && manager.HasUnread(); },
                          10.0));
    manager.SendChatMessage(L"ann@chat", L"hi ann");
    ASSERT_TRUE(run.Until([&] { return manager.GetRoster()[0].chatLines.size() == 2; }, 10.0));
    EXPECT_EQ(manager.GetRoster()[0].chatLines[1].text, L"echo: hi ann");
    close(silent);
}

TEST(ChatPeerTest, ASilentConnectionIsClosedAfterItsIdleTime)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0", "--idle-seconds", "1"})) << peer.GetError();
    const int silent = ConnectSilent(peer.GetPort());
    ASSERT_LE(0, silent);
    EXPECT_TRUE(ClosedWithin(silent, 30000));
    close(silent);
}

TEST(ChatPeerTest, WhenAllPlacesAreTakenTheConnectionIdleLongestMakesRoom)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0", "--max-connections", "2"})) << peer.GetError();
    std::vector<int> connections;
    for (int i = 0; i < 3; ++i) {
        connections.push_back(ConnectSilent(peer.GetPort()));
        ASSERT_LE(0, connections.back());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(ClosedWithin(connections[0], 30000)) << "the connection idle longest stayed";
    EXPECT_FALSE(ClosedWithin(connections[1], 300));
    EXPECT_FALSE(ClosedWithin(connections[2], 300));
    for (int fd : connections)
        close(fd);
}

// Sends one message of the chat link (its byte count first).
bool SendMessage(int fd, const std::string& text)
{
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i)
        frame[static_cast<size_t>(i)] = static_cast<char>((text.size() >> (24 - 8 * i)) & 0xFF);
    frame += text;
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

// The next message that comes on the connection; empty when it closed or
// nothing whole came within the time.
std::string ReceiveMessage(int fd, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::string bytes;
    while (std::chrono::steady_clock::now() < end) {
        if (bytes.size() >= 4) {
            size_t size = 0;
            for (int i = 0; i < 4; ++i)
                size = (size << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
            if (bytes.size() >= 4 + size)
                return bytes.substr(4, size);
        }
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 50) <= 0)
            continue;
        char chunk[256];
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return std::string();
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return std::string();
}

// The game's side of the link: it asks for the version, and then says nothing
// (the game sends no keep-alive).
int ConnectGame(int port)
{
    const int fd = ConnectSilent(port);
    if (fd < 0 || !SendMessage(fd, "getVersion") || ReceiveMessage(fd, 10000).rfind("version ", 0) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// How many connections the peer took or refused so far, by its log.
int ConnectionsSeen(const Ro3Test::PeerProcess& peer)
{
    std::istringstream log(PeerLog(peer));
    int seen = 0;
    for (std::string line; std::getline(log, line);)
        seen += line.rfind("connected", 0) == 0 || line.rfind("refused", 0) == 0;
    return seen;
}

// A silent client from the source, once the peer has seen it (one more than
// seen before).
int ConnectSeen(const Ro3Test::PeerProcess& peer, const char* source)
{
    const int before = ConnectionsSeen(peer);
    const int fd = ConnectSilent(peer.GetPort(), source);
    if (fd >= 0 && !PollUntil([] {}, [&] { return ConnectionsSeen(peer) > before; }, 20.0))
        ADD_FAILURE() << "the peer never saw the connection from " << source;
    return fd;
}

// Silent connections from another address never close the game's link,
// which the peer still answers; that address keeps its newest ones only.
TEST(ChatPeerTest, SilentConnectionsFromAnotherAddressNeverCloseTheGamesLink)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0"})) << peer.GetError();
    const int game = ConnectGame(peer.GetPort());
    ASSERT_LE(0, game);
    std::vector<int> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(ConnectSeen(peer, "127.0.0.2"));
        ASSERT_LE(0, silent.back()) << i;
    }
    ASSERT_TRUE(SendMessage(game, "getVersion"));
    EXPECT_EQ("version 1", ReceiveMessage(game, 10000)) << "the game's link was closed";
    for (size_t i = 0; i < silent.size(); ++i) {
        if (i < 8)
            EXPECT_TRUE(ClosedWithin(silent[i], 5000)) << i;
        else
            EXPECT_FALSE(ClosedWithin(silent[i], 200)) << i;
    }
    for (int fd : silent)
        close(fd);
    close(game);
}

// Silent connections from the game's own address never close the game's
// link: that address's silent ones make room for each other.
TEST(ChatPeerTest, SilentConnectionsFromTheGamesOwnAddressNeverCloseItsLink)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0"})) << peer.GetError();
    const int game = ConnectGame(peer.GetPort());
    ASSERT_LE(0, game);
    std::vector<int> silent;
    for (int i = 0; i < 4; ++i) {
        silent.push_back(ConnectSeen(peer, "127.0.0.1"));
        ASSERT_LE(0, silent.back()) << i;
    }
    ASSERT_TRUE(SendMessage(game, "getVersion"));
    EXPECT_EQ("version 1", ReceiveMessage(game, 10000)) << "the game's link was closed";
    // Four a client: the game's link and the three newest silent ones stay.
    EXPECT_TRUE(ClosedWithin(silent[0], 5000));
    for (size_t i = 1; i < silent.size(); ++i)
        EXPECT_FALSE(ClosedWithin(silent[i], 200)) << i;
    for (int fd : silent)
        close(fd);
    close(game);
}

// Eight addresses each holding one silent connection take every place; the
// game's link, idled out or lost, still gets back in.
TEST(ChatPeerTest, TheGamesLinkGetsBackInWhileEightAddressesHoldOneEach)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0"})) << peer.GetError();
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        const std::string source = "127.0.0." + std::to_string(2 + i);
        silent.push_back(ConnectSeen(peer, source.c_str()));
        ASSERT_LE(0, silent.back()) << source;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int game = ConnectGame(peer.GetPort());
        EXPECT_LE(0, game) << "the game's link was kept out, attempt " << attempt;
        if (game >= 0)
            close(game);
    }
    for (int fd : silent)
        close(fd);
}

// Where the room for a newcomer comes from, with 4 places and 2 an address:
// an address at its cap gives up its own silent connection idle longest;
// when all places are taken, the silent connection idle longest gives way,
// whoever holds it; links that opened as the game does are never closed.
TEST(ChatPeerTest, AFullPeerMakesRoomFromTheSilentConnectionIdleLongest)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py",
                                     {"--port", "0", "--max-connections", "4", "--max-connections-per-address", "2"}))
        << peer.GetError();
    const int game = ConnectGame(peer.GetPort());
    ASSERT_LE(0, game);
    struct Step {
        const char* source;
        bool handshake;
        bool stays;
    };
    const Step steps[] = {
        {"127.0.0.2", false, false}, // closed when its address comes a third time
        {"127.0.0.2", false, false}, // closed for 127.0.0.4: the silent one idle longest
        {"127.0.0.2", false, false}, // closed for 127.0.0.5
        {"127.0.0.3", false, false}, // closed for 127.0.0.6
        {"127.0.0.4", true, true},   // opened as the game does: kept
        {"127.0.0.5", false, false}, // closed for 127.0.0.7
        {"127.0.0.6", false, false}, // closed for the second 127.0.0.7
        {"127.0.0.7", false, true},
        {"127.0.0.7", false, true},
    };
    std::vector<int> connections;
    for (const Step& step : steps) {
        connections.push_back(step.handshake ? -1 : ConnectSeen(peer, step.source));
        if (step.handshake) {
            const int before = ConnectionsSeen(peer);
            connections.back() = ConnectSilent(peer.GetPort(), step.source);
            ASSERT_TRUE(PollUntil([] {}, [&] { return ConnectionsSeen(peer) > before; }, 20.0));
            ASSERT_TRUE(SendMessage(connections.back(), "getVersion"));
            ASSERT_EQ("version 1", ReceiveMessage(connections.back(), 10000));
        }
        ASSERT_LE(0, connections.back()) << step.source;
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        if (steps[i].stays)
            EXPECT_FALSE(ClosedWithin(connections[i], 200)) << i << " " << steps[i].source;
        else
            EXPECT_TRUE(ClosedWithin(connections[i], 5000)) << i << " " << steps[i].source;
    }
    ASSERT_TRUE(SendMessage(game, "getVersion"));
    EXPECT_EQ("version 1", ReceiveMessage(game, 10000)) << "the game's link was closed";
    for (int fd : connections)
        close(fd);
    close(game);
}

// The messages that carry a password reach the chat program's log without it.
TEST(ChatPeerTest, PasswordsNeverReachTheLog)
{
    Ro3Test::PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("chatpeer.py", {"--port", "0", "--user", "me"})) << peer.GetError();
    const int game = ConnectGame(peer.GetPort());
    ASSERT_LE(0, game);
    const char* const messages[] = {
        "loginUserById 7 9 secret-01",
        "loginUser 2 me 9 secret-02",
        "regRegister 2 me 9 secret-03 0  1 1 2 en",
        "associate 2 me 3 Ski 4 demo 9 secret-04 9 secret-05",
    };
    for (const char* message : messages)
        ASSERT_TRUE(SendMessage(game, message));
    ASSERT_TRUE(SendMessage(game, "getVersion"));
    ASSERT_TRUE(PollUntil([] {}, [&] { return PeerLog(peer).find("in: getVersion\nout: version") != std::string::npos &&
                                                  PeerLog(peer).find("in: associate") != std::string::npos; }));
    const std::string log = PeerLog(peer);
    EXPECT_EQ(log.find("secret-"), std::string::npos) << log;
    EXPECT_NE(log.find("in: loginUser ***"), std::string::npos) << log;
    close(game);
}

} // namespace ChatPeerTestLocal
