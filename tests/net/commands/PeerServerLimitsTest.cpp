#include "net/DrippingClients.h"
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
#include <cstring>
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
// loopback net (none: the usual 127.0.0.1), -1 when it could not be made
// within the seconds given.
int Connect(int port, const char* source = nullptr, int seconds = 5)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    // Bounds connect too.
    timeval limit{seconds, 0};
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

// What kept a plain request from an answer with an HTTP status (empty when it
// got one): the connection never made, the server closing it unanswered, or
// no answer within 20 s; each 20 s at most, as a player's game would wait.
std::string PlainRequestFailure(int port)
{
    const int fd = Connect(port, nullptr, 20);
    if (fd < 0)
        return "no connection: " + std::string(std::strerror(errno));
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const std::string request = "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string answer;
    std::string failure;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        failure = "request not sent: " + std::string(std::strerror(errno));
    char buffer[4096];
    ssize_t count = 0;
    while (failure.empty() && (count = recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, static_cast<size_t>(count));
    if (failure.empty() && count < 0)
        failure = errno == EAGAIN || errno == EWOULDBLOCK ? "no answer within 20 s"
                                                          : "connection broken: " + std::string(std::strerror(errno));
    close(fd);
    if (AnswerStatus(answer) > 0)
        return std::string();
    if (!failure.empty())
        return failure;
    return answer.empty() ? "closed without an answer" : "not an HTTP answer: " + answer.substr(0, 80);
}

// The first answer line of a batch of the game's lines from the source
// address (none: 127.0.0.1).
std::string FirstAnswerLine(int port, const std::string& line, const char* source = nullptr)
{
    const std::string body = AnswerBody(PostFrom(source, port, BatchBody({line})));
    return body.substr(0, body.find('\n'));
}

// One honest request: what went wrong (empty when it was served) and how long it took.
struct HonestRequest {
    std::string failure;
    long long milliseconds = 0;
};

// Times the request (a function answering what went wrong, empty when served)
// after the pause.
template <typename Request> HonestRequest Timed(std::chrono::milliseconds pause, Request request)
{
    std::this_thread::sleep_for(pause);
    const auto start = std::chrono::steady_clock::now();
    HonestRequest outcome;
    outcome.failure = request();
    outcome.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

// A player's requests from 127.0.0.1: where the server speaks the game's
// protocol, the game's login as a player meets it (a new session, then the
// password checked under it), else a plain request answered with any status.
// Each request comes after the pause. A game server's player may come from
// another source address.
std::vector<HonestRequest> HonestPlayer(const Server& server, int port,
                                        std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                                        const char* source = nullptr)
{
    if (!server.login)
        return {Timed(pause, [port] { return PlainRequestFailure(port); })};
    std::string session;
    const HonestRequest handed = Timed(pause, [port, &session, source] {
        const std::string answer = FirstAnswerLine(port, Authorize("0"), source);
        const std::string prefix = "authorize;2;";
        if (!StartsWith(answer, prefix))
            return "no session: " + answer;
        session = answer.substr(prefix.size());
        return std::string();
    });
    if (!handed.failure.empty())
        return {handed};
    const HonestRequest login = Timed(pause, [port, &session, source] {
        const std::string answer = FirstAnswerLine(port, Authorize(session), source);
        return StartsWith(answer, "authorize;0;") ? std::string() : "login refused: " + answer;
    });
    return {handed, login};
}

// Empty when the game's login goes through from 127.0.0.1, else what went wrong.
std::string LoginFails(int port)
{
    for (const HonestRequest& request : HonestPlayer({"game server", nullptr, true}, port))
        if (!request.failure.empty())
            return request.failure;
    return std::string();
}

// The median wait of an honest player's requests on the server while no other
// client is at it, in milliseconds: the waits under attack are held to a bound
// above it, so that a test machine busy enough to slow the quiet server as
// much never fails a sound server.
long long QuietWait(const Server& server, int port)
{
    std::vector<long long> waits;
    while (waits.size() < 4)
        for (const HonestRequest& request : HonestPlayer(server, port))
            waits.push_back(request.failure.empty() ? request.milliseconds : 1000000);
    std::sort(waits.begin(), waits.end());
    return waits[waits.size() / 2];
}

// Requests of honest players from 127.0.0.1: players until they have sent
// the count given, inFlight of them at once, each on a connection of its own,
// each request after the pause (time for other clients to take back the place
// the last one freed).
std::vector<HonestRequest> HonestRequests(const Server& server, int port, std::chrono::milliseconds pause,
                                          int inFlight, size_t count = 12)
{
    std::vector<HonestRequest> requests;
    while (requests.size() < count) {
        std::vector<std::vector<HonestRequest>> served(static_cast<size_t>(inFlight));
        std::vector<std::thread> players;
        for (auto& player : served)
            players.emplace_back([&server, port, pause, &player] { player = HonestPlayer(server, port, pause); });
        for (std::thread& player : players)
            player.join();
        for (const auto& player : served)
            requests.insert(requests.end(), player.begin(), player.end());
    }
    return requests;
}

// Whether every request of the series was served; each failure is reported.
bool EveryRequestServed(const Server& server, const std::vector<HonestRequest>& requests)
{
    bool served = true;
    for (const HonestRequest& request : requests) {
        EXPECT_EQ("", request.failure) << server.name << " after " << request.milliseconds << " ms";
        served = served && request.failure.empty();
    }
    return served;
}

// How long the servers of the tests below let a connection hold its place
// without a request coming through (--idle-seconds). A server that leaves an
// honest player to wait until a holder's place frees by itself makes him wait
// about that long; a sound one makes room for him at once.
constexpr int kIdleSeconds = 60;

// The server's options with its idle time set.
std::vector<std::string> WithIdleTime(std::vector<std::string> options)
{
    options.insert(options.end(), {"--idle-seconds", std::to_string(kIdleSeconds)});
    return options;
}

// Whether the server serves honest players from 127.0.0.1 without making them
// wait: twelve requests (HonestRequests), every one served, and each timed on
// its own against a twelfth of the server's idle time (kIdleSeconds) or, on a
// machine so busy that the quiet server's answers (quiet, QuietWait) take a
// good part of that, four times the quiet wait. The holders' own hundreds of
// connections slow a busy test machine's answers far past the quiet ones now
// and then, so one in six may take longer, and a series of requests that
// fails that is tried again once; a server that makes players wait for a
// place to free (every newcomer, or every third one) fails both.
void ExpectHonestPlayersServed(const Server& server, int port, long long quiet,
                               std::chrono::milliseconds pause = std::chrono::milliseconds(0))
{
    const long long bound = std::max(kIdleSeconds * 1000LL / 12, 4 * quiet);
    size_t quick = 0;
    std::string report;
    std::vector<HonestRequest> requests;
    for (int series = 0; series < 2 && (series == 0 || quick * 6 < requests.size() * 5); ++series) {
        requests = HonestRequests(server, port, pause, 1);
        if (!EveryRequestServed(server, requests))
            return;
        quick = 0;
        report.clear();
        for (const HonestRequest& request : requests) {
            quick += request.milliseconds < bound ? 1 : 0;
            report += " " + std::to_string(request.milliseconds) + " ms";
        }
    }
    EXPECT_GE(quick * 6, requests.size() * 5)
        << server.name << " kept honest players waiting past " << bound << " ms (" << quiet << " ms quiet):" << report;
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
        ASSERT_TRUE(server.start(peer, WithIdleTime({}))) << server.name << ": " << peer.GetError();
        const long long quiet = QuietWait(server, peer.GetPort());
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
        ExpectHonestPlayersServed(server, peer.GetPort(), quiet);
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

TEST(PeerServerLimits, WhenEveryPlaceIsTakenAWaitingConnectionMakesRoom)
{
    // Opened in this order, oldest first: a request whose body is still
    // coming (silent since), the only place of its client, then three
    // clients holding two places each, and one more.
    const char* const clients[] = {"127.0.0.2", "127.0.0.5", "127.0.0.2", "127.0.0.3",
                                   "127.0.0.3", "127.0.0.4", "127.0.0.4", "127.0.0.6"};
    const std::string reading = "POST /mux HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n0123456789";
    // Newcomers that send nothing, each in turn, and the connection closed
    // for it: the one waiting longest of a client holding more places than
    // the newcomer's will, the stalled body first.
    const struct {
        const char* client;
        size_t closed;
    } newcomers[] = {{"127.0.0.7", 0}, {"127.0.0.8", 3}, {"127.0.0.9", 5}};
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, {"--max-connections", "8", "--max-connections-per-address", "2"}))
            << server.name << ": " << peer.GetError();
        std::vector<int> connections;
        for (const char* client : clients) {
            connections.push_back(Connect(peer.GetPort(), client));
            if (connections.size() == 1) {
                ASSERT_EQ(static_cast<ssize_t>(reading.size()),
                          send(connections[0], reading.data(), reading.size(), MSG_NOSIGNAL));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(connections.size() == 1 ? 100 : 20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<size_t> closed;
        for (const auto& newcomer : newcomers) {
            connections.push_back(Connect(peer.GetPort(), newcomer.client));
            closed.push_back(newcomer.closed);
            EXPECT_TRUE(ClosedWithin(connections[newcomer.closed], 5000))
                << server.name << ": connection " << newcomer.closed << " stays for " << newcomer.client;
        }
        // Every client holds one place now. A newcomer that sends nothing
        // waits; once its request comes, the connection waiting longest
        // makes room for it, though its client holds as few places, and the
        // request is answered.
        const int player = Connect(peer.GetPort(), "127.0.0.10");
        ASSERT_LE(0, player);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(ClosedByServer(connections[1])) << server.name << ": a place taken for a silent newcomer";
        const std::string request = "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(static_cast<ssize_t>(request.size()), send(player, request.data(), request.size(), MSG_NOSIGNAL));
        timeval limit{20, 0};
        setsockopt(player, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string answer;
        char buffer[4096];
        for (ssize_t count; (count = recv(player, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<size_t>(count));
        EXPECT_LT(0, AnswerStatus(answer)) << server.name << ": the newcomer's request was not answered";
        closed.push_back(1);
        EXPECT_TRUE(ClosedWithin(connections[1], 5000)) << server.name << ": connection 1 stays for the request";
        for (size_t i = 0; i < connections.size(); ++i) {
            if (std::find(closed.begin(), closed.end(), i) == closed.end()) {
                EXPECT_FALSE(ClosedByServer(connections[i])) << server.name << ", connection " << i;
            }
        }
        CloseAll(connections);
        close(player);
    }
}

TEST(PeerServerLimits, AConnectionBeingAnsweredKeepsItsPlace)
{
    // The first request's answer never comes (the server holds it while the
    // client stays): its connection is being answered, silent the longest.
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"steps": [{"kind": "hang"}]})", "", "",
                                     {"--max-connections", "4", "--max-connections-per-address", "2"}))
        << peer.GetError();
    const int port = peer.GetPort();
    const int answered = Connect(port, "127.0.0.2");
    ASSERT_LE(0, answered);
    const std::string request = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello";
    ASSERT_EQ(static_cast<ssize_t>(request.size()), send(answered, request.data(), request.size(), MSG_NOSIGNAL));
    // The request is taken: its log entry is written as its answer is worked out.
    for (int round = 0; round < 250 && peer.ReadRequestLog().find("hello") == std::string::npos; ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(std::string::npos, peer.ReadRequestLog().find("hello"));
    std::vector<int> idle;
    for (const char* client : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        idle.push_back(Connect(port, client));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Two newcomers with requests: the idle connections give way, oldest first.
    const std::string plain = "GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const int first = Connect(port, "127.0.0.6");
    ASSERT_EQ(static_cast<ssize_t>(plain.size()), send(first, plain.data(), plain.size(), MSG_NOSIGNAL));
    EXPECT_TRUE(ClosedWithin(idle[0], 5000)) << "the idle connection silent longest stays";
    const int second = Connect(port, "127.0.0.7");
    ASSERT_EQ(static_cast<ssize_t>(plain.size()), send(second, plain.data(), plain.size(), MSG_NOSIGNAL));
    EXPECT_TRUE(ClosedWithin(idle[1], 5000)) << "the next idle connection stays";
    EXPECT_FALSE(ClosedByServer(answered)) << "the connection being answered was closed";
    EXPECT_FALSE(ClosedByServer(idle[2]));
    CloseAll(idle);
    CloseAll({answered, first, second});
}

// Addresses of the loopback net other than 127.0.0.1, as many as asked for.
std::vector<std::string> ManyAddresses(int count)
{
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i)
        addresses.push_back("127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250));
    return addresses;
}

TEST(PeerServerLimits, IdleSocketsFromMoreAddressesThanPlacesLeaveHonestPlayersServed)
{
    // 280 addresses, each holding one idle socket and connecting again as soon
    // as it is closed: every place is taken all the time, and so are those
    // beside them for connections that have sent nothing yet; no client holds
    // more than a newcomer will.
    GameDatabase database;
    for (const Server& server : Servers(database)) {
        if (std::string(server.name) != "game server" && std::string(server.name) != "update server")
            continue;
        PeerProcess peer;
        ASSERT_TRUE(server.start(peer, WithIdleTime({}))) << server.name << ": " << peer.GetError();
        const long long quiet = QuietWait(server, peer.GetPort());
        DrippingClients idle(peer.GetPort(), ManyAddresses(280), 1, "", std::chrono::milliseconds(50), true);
        ASSERT_TRUE(idle.WaitForClosed(8, std::chrono::seconds(30)))
            << server.name << ": the server stopped turning clients away before the places filled";
        ExpectHonestPlayersServed(server, peer.GetPort(), quiet);
    }
}

// A player with two requests in flight at once from 127.0.0.1 and a lone
// player from another address, in the same rounds, until the pair has sent
// the count given: the pair's requests and the lone player's, whose waits are
// the pair's measure (the same server, load and moments).
struct PairBesideLone {
    std::vector<HonestRequest> pair;
    std::vector<HonestRequest> lone;
};

PairBesideLone PairAndLone(const Server& server, int port, size_t count, const char* loneSource)
{
    // Players 0 and 1 are the pair, player 2 the lone one.
    constexpr size_t kLone = 2;
    PairBesideLone requests;
    while (requests.pair.size() < count) {
        std::vector<std::vector<HonestRequest>> served(kLone + 1);
        std::vector<std::thread> players;
        for (size_t i = 0; i < served.size(); ++i)
            players.emplace_back([&server, port, &served, i, loneSource] {
                served[i] = HonestPlayer(server, port, std::chrono::milliseconds(0), i == kLone ? loneSource : nullptr);
            });
        for (std::thread& player : players)
            player.join();
        for (size_t i = 0; i < served.size(); ++i) {
            std::vector<HonestRequest>& into = i == kLone ? requests.lone : requests.pair;
            into.insert(into.end(), served[i].begin(), served[i].end());
        }
    }
    return requests;
}

// How many of the pair's requests waited longer than every one of the lone
// player's: a count, not a time, so a busy machine that slows both alike moves
// it little, while a server that holds the pair's requests (for their
// address, or for the other in flight) makes nearly all of them wait longest.
size_t SlowerThanEveryLone(const PairBesideLone& requests)
{
    long long longest = 0;
    for (const HonestRequest& request : requests.lone)
        longest = std::max(longest, request.milliseconds);
    return static_cast<size_t>(std::count_if(requests.pair.begin(), requests.pair.end(),
                                             [longest](const HonestRequest& r) { return r.milliseconds > longest; }));
}

std::string Waits(const std::vector<HonestRequest>& requests)
{
    std::string text;
    for (const HonestRequest& request : requests)
        text += " " + std::to_string(request.milliseconds);
    return text;
}

TEST(PeerServerLimits, AClientsTwoRequestsInFlightAreServedWhileTwoHundredAddressesHoldThePlaces)
{
    // 200 addresses with two connections each, more than the places: bodies
    // dripped a byte every 50 ms, or sockets held idle; each connects again as
    // soon as it is closed. An equal share of the places is one.
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* name;
        std::string opening;
        bool idle;
        // The requests the players send: a server that pushes out a whole
        // request for dripped ones now and then meets one of many.
        size_t requests;
    } holders[] = {
        {"dripping bodies", head + "Content-Length: 60000\r\n\r\n", false, 150},
        {"idle sockets", "", true, 30},
    };
    const Server server = {"game server", nullptr, true};
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
        DrippingClients holding(peer.GetPort(), ManyAddresses(200), 2, holder.opening, std::chrono::milliseconds(50),
                                holder.idle);
        ASSERT_TRUE(holding.WaitForClosed(256, std::chrono::seconds(30)))
            << "the server stopped turning clients away before the places filled";
        // Every request is served: one pushed out for the holders' is closed
        // unanswered, and one kept waiting behind theirs past the player's
        // own patience is none served too. Four hundred connections coming
        // and going slow a busy test machine's answers far past the quiet
        // server's, so the pair's waits are held to those of a lone player
        // from an address of its own (none of the holders') served beside
        // them: at most a quarter of the pair's requests wait longer than
        // every one of his. A series that fails that is tried again once; a
        // server that holds a client's requests while it has another in
        // flight, or one address's requests, fails both.
        PairBesideLone requests;
        size_t slower = 0;
        for (int series = 0; series < 2 && (series == 0 || slower * 4 > requests.pair.size()); ++series) {
            requests = PairAndLone(server, peer.GetPort(), holder.requests, "127.0.9.1");
            if (!EveryRequestServed(server, requests.pair) || !EveryRequestServed(server, requests.lone))
                break;
            slower = SlowerThanEveryLone(requests);
        }
        EXPECT_GE(requests.pair.size(), slower * 4)
            << slower << " of the pair's requests waited longer than every one of the lone player's; pair (ms):"
            << Waits(requests.pair) << "; lone (ms):" << Waits(requests.lone);
    }
}

TEST(PeerServerLimits, ClientsDrippingFromManyAddressesLeaveHonestPlayersServed)
{
    // Sixteen clients each at its connection cap, twice the places there are,
    // each connection sending a byte of a request every 50 ms and connecting
    // again once closed: every place is taken all the time.
    std::vector<std::string> sources;
    for (int client = 2; client < 18; ++client)
        sources.push_back("127.0.0." + std::to_string(client));
    const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* name;
        std::string opening;
        // Whether every server meets it, else the game servers alone (the
        // loop reads a body the same way for each).
        bool everyServer;
    } drips[] = {
        {"a head", head + "X-Drip: ", true},
        // The server reads each body: the connection is serving a request.
        {"a body", head + "Content-Length: 60000\r\n\r\n", false},
    };
    GameDatabase database;
    for (const auto& drip : drips) {
        for (const Server& server : Servers(database)) {
            if (!drip.everyServer && !server.login)
                continue;
            PeerProcess peer;
            ASSERT_TRUE(server.start(peer, WithIdleTime({}))) << server.name << ": " << peer.GetError();
            const long long quiet = QuietWait(server, peer.GetPort());
            DrippingClients dripping(peer.GetPort(), sources, 32, drip.opening);
            // Once the server has turned them away a few hundred times, the
            // clients share the places between them as they go on.
            ASSERT_TRUE(dripping.WaitForClosed(512, std::chrono::seconds(30)))
                << server.name << ", " << drip.name
                << ": the server stopped turning clients away before the places filled";
            // Each request meets every place taken: the clients connect again
            // within their period.
            SCOPED_TRACE(drip.name);
            ExpectHonestPlayersServed(server, peer.GetPort(), quiet, std::chrono::milliseconds(200));
        }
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
    ASSERT_TRUE(peer.StartGameServer("", "", "", WithIdleTime({}))) << peer.GetError();
    const int port = peer.GetPort();
    ASSERT_EQ("", LoginFails(port));
    const long long quiet = QuietWait({"game server", nullptr, true}, port);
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
    ExpectHonestPlayersServed({"game server", nullptr, true}, port, quiet);
    CloseAll(stalled);
}

TEST(PeerServerLimits, StalledBodiesLeaveRoomForAnotherClientsBody)
{
    // Clients announcing as many bytes as the bodies being read may hold in
    // all, none of them ever finished: a few clients with several bodies each,
    // and many with one each (every one a client's first).
    const struct {
        int clients;
        int bodiesEach;
    } stalls[] = {{4, 4}, {16, 1}};
    for (const auto& stall : stalls) {
        SCOPED_TRACE(std::to_string(stall.clients) + " clients");
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
        const int port = peer.GetPort();
        std::vector<int> stalled;
        for (int client = 0; client < stall.clients; ++client) {
            const std::string source = "127.0.0." + std::to_string(client + 2);
            for (int i = 0; i < stall.bodiesEach; ++i) {
                const int fd = Connect(port, source.c_str());
                ASSERT_LE(0, fd);
                StallABody(fd, 2u << 20);
                stalled.push_back(fd);
            }
        }
        // Time for the server to read every head.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        // Bodies above the size that always fits, one after another.
        const std::string body = BatchBody({"command=authorize&sessionid=0&padding=" + std::string(128 << 10, 'x')});
        for (int request = 0; request < 5; ++request)
            EXPECT_EQ(200, AnswerStatus(PostRaw(port, body))) << "request " << request;
        CloseAll(stalled);
    }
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
