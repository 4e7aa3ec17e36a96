#include "net/GameServerFixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>
#include <sys/resource.h>

// The limits of the request loop the servers of tools/ share, met through the
// game server (both modes), the update server and the ad service.
namespace PeerServerLimitsTestLocal {

using namespace Ro3Test;

struct Server {
    const char* name;
    std::function<bool(PeerProcess&, const std::vector<std::string>&)> start;
};

// Each server's start; the database mode's file lives as long as the table.
std::vector<Server> Servers(GameDatabase& database)
{
    return {
        {"game server", [](PeerProcess& peer, const std::vector<std::string>& options) {
             return peer.StartGameServer("", "", "", options);
         }},
        {"game server with a database", [&database](PeerProcess& peer, const std::vector<std::string>& options) {
             return database.Start(peer, options);
         }},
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
    };
}

// A connection to the server on 127.0.0.1, -1 when it could not be made.
int Connect(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Bounds connect too.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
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

// Whether the server answers a plain request with any HTTP status.
bool Answers(int port)
{
    return AnswerStatus(SendRaw(port, "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")) > 0;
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

} // namespace PeerServerLimitsTestLocal
