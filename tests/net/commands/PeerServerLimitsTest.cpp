#include "net/GameServerFixture.h"
#include "platform/process/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/resource.h>

// The limits of the request loop the servers of tools/ share, met through the
// game server (both modes), the update server, the ad service and the
// multiplexer peer. Other clients come from other addresses of the loopback
// net (127.0.0.2, ...); all traffic goes to the server on 127.0.0.1.
namespace PeerServerLimitsTestLocal {

using namespace Ro3Test;

struct Server {
    const char* name;
    std::function<bool(PeerProcess&, const std::vector<std::string>&)> start;
    // Whether it answers the game's login (else any request gets an HTTP status).
    bool login = false;
};

// Each server's start; the database mode's file lives as long as the table.
std::vector<Server> Servers(GameDatabase& database)
{
    return {
        {"game server", [](PeerProcess& peer, const std::vector<std::string>& options) {
             return peer.StartGameServer("", "", "", options);
         }, true},
        {"game server with a database", [&database](PeerProcess& peer, const std::vector<std::string>& options) {
             return database.Start(peer, options);
         }, true},
        {"update server", [](PeerProcess& peer, const std::vector<std::string>& options) {
             std::vector<std::string> all = {"--root", "@DIR@"};
             all.insert(all.end(), options.begin(), options.end());
             return peer.StartToolServer("updateserver.py", all);
         }},
        {"ad service", [](PeerProcess& peer, const std::vector<std::string>& options) {
             std::vector<std::string> all = {"--root", "@DIR@"};
             all.insert(all.end(), options.begin(), options.end());
             return peer.StartToolServer("adservice.py", all);
         }},
        {"multiplexer peer", [](PeerProcess& peer, const std::vector<std::string>& options) {
             return peer.StartToolServer("muxserver.py", options);
         }},
    };
}

// A connection to the server on 127.0.0.1 from the source address of the
// loopback net (none: the usual 127.0.0.1), -1 when it could not be made.
int Connect(int port, const char* source = nullptr)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Bounds connect too.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (source != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, source, &local.sin_addr) != 1 || (ntohl(local.sin_addr.s_addr) >> 24) != 127 ||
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

// True once the server closed the connection (end of stream or reset).
bool ClosedByServer(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0)
        return false;
    char buffer[4096];
    const ssize_t count = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    return count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Count connections from the source address, all started at once (a server
// slower to accept than the listener's backlog fills makes a connect wait for
// its retry); those made within five seconds.
std::vector<int> ConnectMany(int port, const char* source, int count)
{
    std::vector<int> pending;
    for (int i = 0; i < count; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)) {
            close(fd);
            continue;
        }
        pending.push_back(fd);
    }
    std::vector<int> connected;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pending.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> entries;
        for (int fd : pending)
            entries.push_back({fd, POLLOUT, 0});
        if (poll(entries.data(), entries.size(), 100) <= 0)
            continue;
        std::vector<int> still;
        for (const pollfd& entry : entries) {
            if (entry.revents == 0) {
                still.push_back(entry.fd);
                continue;
            }
            int failure = 0;
            socklen_t size = sizeof failure;
            getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &failure, &size);
            if (failure == 0)
                connected.push_back(entry.fd);
            else
                close(entry.fd);
        }
        pending.swap(still);
    }
    for (int fd : pending)
        close(fd);
    return connected;
}

// True once the server closed the connection, waiting at most the time given.
bool ClosedWithin(int fd, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!ClosedByServer(fd)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Whether the server answers a plain request with any HTTP status.
bool Answers(int port)
{
    return AnswerStatus(SendRaw(port, "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) > 0;
}

// The first answer line of a batch of the game's lines from 127.0.0.1.
std::string FirstAnswerLine(int port, const std::string& line)
{
    const std::string body = AnswerBody(PostRaw(port, BatchBody({line})));
    return body.substr(0, body.find('\n'));
}

// The game's login as a player meets it: a new session, then the password
// checked under it. Empty when it went through, else what went wrong.
std::string LoginFails(int port)
{
    const std::string login = "command=authorize&nickname=skier&password=" + EscapedSentPassword("secret") + "&sessionid=";
    const std::string handed = FirstAnswerLine(port, login + "0");
    const std::string prefix = "authorize;2;";
    if (handed.compare(0, prefix.size(), prefix) != 0)
        return "no session: " + handed;
    const std::string answer = FirstAnswerLine(port, login + handed.substr(prefix.size()));
    return answer.compare(0, 12, "authorize;0;") == 0 ? std::string() : "login refused: " + answer;
}

// Whether the server served an honest client of 127.0.0.1 (the game's login
// where it speaks the game's protocol) within a second. Up to three tries: a
// moment's load on a busy test machine (or a place just freed and not yet
// taken back) fails one try, while a server that shuts the client out, or
// serves it only after a long wait, fails them all.
void ExpectServedWithinASecond(const Server& server, int port)
{
    std::string failures;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto start = std::chrono::steady_clock::now();
        std::string failure;
        if (server.login)
            failure = LoginFails(port);
        else if (!Answers(port))
            failure = "no answer";
        const long long waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (failure.empty() && waited < 1000)
            return;
        failures += " try " + std::to_string(attempt) + ": " + (failure.empty() ? "served" : failure) + " after " +
                    std::to_string(waited) + " ms;";
    }
    ADD_FAILURE() << server.name << " served no honest try within a second:" << failures;
}

void CloseAll(const std::vector<int>& connections)
{
    for (int fd : connections)
        close(fd);
}

TEST(PeerServerLimits, OneClientsIdleSocketsShutNoOtherClientOut)
{
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {})) << server.name << ": " << peer.GetError();
        // More idle sockets from one address than the whole loop holds.
        // In small bursts, so that each is taken off the listener's backlog
        // before the next comes (a full backlog only delays a connection).
        std::vector<int> attack;
        for (int burst = 0; burst < 300 / 10; ++burst) {
            const std::vector<int> connected = ConnectMany(peer.GetPort(), "127.0.0.2", 10);
            attack.insert(attack.end(), connected.begin(), connected.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(attack.size(), 256u) << server.name;
        // The client keeps at most a quarter of the places; the rest are
        // closed as the server takes them.
        size_t open = attack.size();
        for (int round = 0; round < 500 && open > 64; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            open = std::count_if(attack.begin(), attack.end(), [](int fd) { return !ClosedByServer(fd); });
        }
        EXPECT_GE(64u, open) << server.name << ": one client's idle connections kept";
        ExpectServedWithinASecond(server, peer.GetPort());
        CloseAll(attack);
    }
}

TEST(PeerServerLimits, AClientsConnectionsAboveItsCapAreClosedAsTheyCome)
{
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {"--max-connections-per-address", "4"})) << server.name << ": " << peer.GetError();
        std::vector<int> connections;
        for (int i = 0; i < 10; ++i)
            connections.push_back(Connect(peer.GetPort(), "127.0.0.2"));
        const int other = Connect(peer.GetPort(), "127.0.0.3");
        for (size_t i = 4; i < connections.size(); ++i)
            EXPECT_TRUE(ClosedWithin(connections[i], 5000)) << server.name << ", connection " << i;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FALSE(ClosedByServer(connections[i])) << server.name << ", connection " << i;
        EXPECT_FALSE(ClosedByServer(other)) << server.name << ": another client";
        CloseAll(connections);
        close(other);
    }
}

TEST(PeerServerLimits, WhenEveryPlaceIsTakenTheConnectionIdleLongestMakesRoom)
{
    const char* const clients[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {"--max-connections", "8", "--max-connections-per-address", "2"}))
            << server.name << ": " << peer.GetError();
        // Every place taken by clients each under its own cap, oldest first.
        std::vector<int> connections;
        for (const char* client : clients) {
            for (int i = 0; i < 2; ++i) {
                connections.push_back(Connect(peer.GetPort(), client));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connections.push_back(Connect(peer.GetPort(), "127.0.0.6"));
        EXPECT_TRUE(ClosedWithin(connections[0], 5000)) << server.name << ": the oldest stays";
        for (size_t i = 1; i < connections.size(); ++i)
            EXPECT_FALSE(ClosedByServer(connections[i])) << server.name << ", connection " << i;
        ExpectServedWithinASecond(server, peer.GetPort());
        EXPECT_TRUE(ClosedWithin(connections[1], 5000)) << server.name << ": the next oldest stays";
        CloseAll(connections);
    }
}

TEST(PeerServerLimits, AConnectionIdleOrSlowPastItsTimeIsClosed)
{
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* name;
        std::string sent;
        std::string dribble;
    } stalls[] = {
        {"nothing sent", "", ""},
        {"half a head", head, ""},
        {"part of a body", head + "Content-Length: 100\r\n\r\n0123456789", ""},
        // A byte every 200 ms keeps each read inside the idle time, but not
        // the whole request.
        {"a byte now and then", head, std::string(60, 'x')},
    };
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {"--idle-seconds", "0.5"})) << server.name << ": " << peer.GetError();
        // The stalls at once, each sending the next byte of its dribble every
        // 200 ms while it has one, for at most 10 s.
        std::vector<int> connections;
        for (const auto& stall : stalls) {
            connections.push_back(Connect(peer.GetPort()));
            ASSERT_LE(0, connections.back()) << server.name;
            ASSERT_EQ(static_cast<ssize_t>(stall.sent.size()),
                      send(connections.back(), stall.sent.data(), stall.sent.size(), MSG_NOSIGNAL));
        }
        std::vector<bool> closed(connections.size(), false);
        for (size_t round = 0; round < 50 && std::find(closed.begin(), closed.end(), false) != closed.end(); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (size_t i = 0; i < connections.size(); ++i) {
                const std::string& dribble = stalls[i].dribble;
                if (!closed[i] && round < dribble.size() &&
                    send(connections[i], &dribble[round], 1, MSG_NOSIGNAL) != 1)
                    closed[i] = true;
                closed[i] = closed[i] || ClosedByServer(connections[i]);
            }
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            EXPECT_TRUE(closed[i]) << server.name << ", " << stalls[i].name;
            close(connections[i]);
        }
        EXPECT_TRUE(Answers(peer.GetPort())) << server.name;
    }
}

// Lowers this process's open-file limit while it lives; a child started
// meanwhile keeps the lower one.
class OpenFileLimit {
public:
    explicit OpenFileLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &mOld);
        rlimit lowered = mOld;
        lowered.rlim_cur = soft;
        mSet = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~OpenFileLimit() { setrlimit(RLIMIT_NOFILE, &mOld); }
    bool IsSet() const { return mSet; }

private:
    rlimit mOld{};
    bool mSet = false;
};

TEST(PeerServerLimits, MoreConnectionsThanTheServerMayOpenLeaveItServing)
{
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        {
            OpenFileLimit limit(64);
            ASSERT_TRUE(limit.IsSet());
            ASSERT_TRUE(server.start(peer, {})) << server.name << ": " << peer.GetError();
        }
        // Idle connections past the server's open-file limit: it holds what
        // it may and closes the others as they come.
        std::vector<int> connections;
        for (int i = 0; i < 100; ++i) {
            const int fd = Connect(peer.GetPort());
            if (fd >= 0)
                connections.push_back(fd);
        }
        for (int fd : connections)
            close(fd);
        // Once its connections are gone, it serves again.
        bool answered = false;
        for (int attempt = 0; attempt < 50 && !answered; ++attempt) {
            answered = Answers(peer.GetPort());
            if (!answered)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(answered) << server.name;
    }
}

TEST(PeerServerLimits, ABodyAboveTheCapIsRefusedBeforeItIsRead)
{
    const struct {
        const char* length;
        int status;
    } sizes[] = {{"999999999999999999", 413}, {"4194305", 413}, {"12x", 400}};
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {})) << server.name << ": " << peer.GetError();
        for (const auto& size : sizes)
            EXPECT_EQ(size.status, AnswerStatus(PostRaw(peer.GetPort(), "", size.length)))
                << server.name << ", " << size.length;
        EXPECT_TRUE(Answers(peer.GetPort())) << server.name;
    }
}

// Sends the head of a POST announcing the body's length, then all of the body
// but its last byte, and leaves the connection open: a stalled body.
void StallABody(int fd, size_t length)
{
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                             std::to_string(length) + "\r\n\r\n";
    const std::string bytes = head + std::string(length - 1, 'x');
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return;
        sent += static_cast<size_t>(count);
    }
}

TEST(PeerServerLimits, StalledBodiesHoldABoundedShareOfTheMemory)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    const int port = peer.GetPort();
    ASSERT_EQ("", LoginFails(port));
    const long before = peer.ReadMemoryKib("VmRSS");
    ASSERT_LT(0, before);
    // 100 MiB of bodies of the largest size the server reads, from clients
    // each well under their connection cap, none of them ever finished.
    const size_t length = 2u << 20;
    std::vector<int> stalled;
    for (int client = 2; client < 12; ++client) {
        const std::string source = "127.0.0.";
        for (int i = 0; i < 5; ++i) {
            const int fd = Connect(port, (source + std::to_string(client)).c_str());
            ASSERT_LE(0, fd);
            StallABody(fd, length);
            stalled.push_back(fd);
        }
    }
    // The server takes the bytes off its sockets for a while: its memory is
    // read once it has stayed the same for a second (or passed the bound).
    const long bound = 64L << 10;
    long held = 0;
    for (int round = 0, still = 0; round < 30 && still < 5 && held < bound; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = peer.ReadMemoryKib("VmRSS") - before;
        still = now == held ? still + 1 : 0;
        held = now;
    }
    // A stalled body gets no answer: any answer (an HTTP 503) or a close is a refusal.
    const long refused = std::count_if(stalled.begin(), stalled.end(), [](int fd) {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, 0) > 0;
    });
    EXPECT_LT(held, bound) << "KiB held for the stalled bodies";
    EXPECT_LT(0, refused);
    EXPECT_LT(refused, static_cast<long>(stalled.size())) << "every body refused";
    ExpectServedWithinASecond({"game server", nullptr, true}, port);
    CloseAll(stalled);
}

// Runs the Python program with the tools' folder on its module path and
// answers what it printed (its output and errors), empty when it did not run.
std::string RunPython(const std::string& program)
{
    Ro3::ChildProcess child;
    std::string error;
    if (child.Start({"/usr/bin/python3", "-c", "import sys; sys.path.insert(0, sys.argv[1])\n" + program,
                     PeerProcess::SourceRoot() + "/tools"},
                    error) != Ro3::ChildProcess::Started)
        return std::string();
    std::string output;
    char buffer[4096];
    ssize_t count;
    while ((count = read(child.GetOutputFd(), buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(count));
    int exitCode = 0;
    while (!child.HasEnded(exitCode))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return output;
}

TEST(PeerServerLimits, AFailingAcceptNeitherEndsNorSpinsTheLoop)
{
    // A listener out of descriptors for a second: every accept fails at once,
    // as it does while the process may open no more files.
    const std::string output = RunPython(R"(
import errno, time
import peerserver

class OutOfDescriptors:
    def __init__(self):
        self.tries = 0
        self.end = time.monotonic() + 1.0

    def accept(self):
        if time.monotonic() > self.end:
            raise KeyboardInterrupt
        self.tries += 1
        raise OSError(errno.EMFILE, "Too many open files")

listener = OutOfDescriptors()
try:
    peerserver.serve_forever(listener, lambda connection: None)
except KeyboardInterrupt:
    pass
print("tries", listener.tries)
)");
    int tries = -1;
    ASSERT_EQ(1, std::sscanf(output.c_str(), "tries %d", &tries)) << output;
    // It went on trying after the failures, but waited between the tries.
    EXPECT_LE(5, tries);
    EXPECT_GE(200, tries);
}

} // namespace PeerServerLimitsTestLocal
