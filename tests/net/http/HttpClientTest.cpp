#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpConnectionPool.h"
#include "net/http/HttpTransfer.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace HttpClientTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Polls the transfer until done; the answer body, or "<none>" for no data.
std::string Run(HttpTransfer& transfer, int timeoutMs = 20000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!transfer.IsDone()) {
        if (std::chrono::steady_clock::now() > deadline)
            return "<timeout>";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (transfer.GetData() == nullptr)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(transfer.GetData()), transfer.GetSize());
}

std::string Exchange(HTTPConnection& connection, const String& body, int timeoutMs = 20000)
{
    HttpTransfer transfer(&connection, body);
    return Run(transfer, timeoutMs);
}

// The bytes the hostile server wrote on each connection that has ended, waiting
// a while for the first to end.
std::vector<long> SentCounts(const PeerProcess& peer)
{
    std::vector<long> counts;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counts.empty() && std::chrono::steady_clock::now() < deadline) {
        std::istringstream log(peer.ReadRequestLog());
        std::string word;
        long count = 0;
        while (log >> word >> count)
            counts.push_back(count);
        if (counts.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return counts;
}

// A loopback listener whose accept queue is full: the kernel drops further
// handshakes, so a connect to it is neither opened nor refused.
class SilentListener {
public:
    SilentListener()
    {
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(mListener, 0) != 0 ||
            getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        for (int i = 0; i < 3; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            mFillers.push_back(filler);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~SilentListener()
    {
        for (int filler : mFillers)
            close(filler);
        close(mListener);
    }
    int port = 0;

private:
    int mListener;
    std::vector<int> mFillers;
};

} // namespace

TEST(HttpClient, RequestTextAsThePeerLogsIt)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    const std::string port = std::to_string(peer.GetPort());
    struct Case {
        bool persistent;
        bool proxy;
        const char* host;
        int32_t port; // 0: the peer's
        const char* body;
        std::string expected;
    };
    const std::string local = "127.0.0.1:" + port;
    const Case cases[] = {
        {false, false, "127.0.0.1", 0, "", "GET /qv11/server?a=1 HTTP/1.0\r\nHost: " + local + "\r\n\r\n"},
        {false, false, "127.0.0.1", 0, "x=1",
         "POST /qv11/server?a=1 HTTP/1.0\r\nHost: " + local +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1"},
        {true, false, "127.0.0.1", 0, "x=1",
         "POST http://" + local + "/qv11/server?a=1 HTTP/1.1\r\nHost: " + local +
             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1"},
        // Through a proxy (the peer takes absolute targets too): port 80 is never written.
        {false, true, "game.example", 80, "", "GET http://game.example/qv11/server?a=1 HTTP/1.0\r\nHost: game.example\r\n\r\n"},
        {false, true, "game.example", 8000, "ab",
         "POST http://game.example:8000/qv11/server?a=1 HTTP/1.0\r\nHost: game.example:8000"
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n\r\nab"},
        {true, true, "game.example", 80, "ab",
         "POST http://game.example/qv11/server?a=1 HTTP/1.1\r\nHost: game.example"
         "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 2\r\n\r\nab"},
    };
    size_t logged = 0;
    for (const Case& c : cases) {
        HTTPConnection connection(c.persistent, false);
        connection.SetServer(c.host, c.port == 0 ? peer.GetPort() : c.port, "/qv11/server?a=1");
        if (c.proxy)
            connection.SetProxy("127.0.0.1", peer.GetPort());
        EXPECT_EQ(c.expected, std::string(connection.BuildRequestText(c.body).GetText()));
        Exchange(connection, c.body);
        const auto requests = PeerProcess::SplitRequestLog(peer.ReadRequestLog());
        ASSERT_EQ(logged + 1, requests.size()) << c.expected;
        EXPECT_EQ(c.expected, requests.back());
        logged = requests.size();
    }
}

TEST(HttpClient, FourDigitChunksAndRelativeRedirectKeepingQueryAndBody)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"steps": [
        {"kind": "chunked", "size": 3, "four_digits": true},
        {"kind": "redirect", "status": 302, "location": "other"},
        {"kind": "status", "status": 200, "body": "moved here"},
        {"kind": "chunked", "size": 5, "four_digits": false}]})"))
        << peer.GetError();
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", peer.GetPort(), "/dir/server?q=7");
    const std::string hashError = ";16;ERROR_WRONGPACKETHASH\n";
    EXPECT_EQ(hashError, Exchange(connection, "a\nb"));
    EXPECT_EQ("moved here", Exchange(connection, "body-1"));
    EXPECT_EQ("/dir/other?q=7", std::string(connection.GetPath().GetText()));
    const auto requests = PeerProcess::SplitRequestLog(peer.ReadRequestLog());
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ(0u, requests[2].find("POST /dir/other?q=7 HTTP/1.0\r\n"));
    EXPECT_EQ("body-1", requests[2].substr(requests[2].size() - 6));
    EXPECT_EQ(hashError, Exchange(connection, "c\nd"));
}

TEST(HttpClient, FailuresEndTheAttemptWithoutData)
{
    struct Case {
        const char* name;
        std::string scenario;
        const char* logged;
    };
    const Case cases[] = {
        {"oversized length", R"({"steps": [{"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"}]})",
         "bad or oversized Content-Length"},
        {"negative length", R"({"steps": [{"kind": "raw", "data": "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"}]})",
         "bad or oversized Content-Length"},
        {"short status line", R"({"steps": [{"kind": "raw", "data": "HTTP/1.1 2\r\n\r\n"}]})", "status line too short"},
        {"silent close", R"({"steps": [{"kind": "silent"}]})", "remote closed without sending data"},
        {"404", R"({"steps": [{"kind": "status", "status": 404, "body": "gone"}]})", "HTTP Response code 404"},
        {"redirect loop", R"({"steps": [{"kind": "redirect", "location": "/a"}, {"kind": "redirect", "location": "/b"},
            {"kind": "redirect", "location": "/c"}, {"kind": "redirect", "location": "/d"}]})",
         "more than 3 redirects"},
        {"POST redirect to another port", R"({"steps": [{"kind": "redirect", "location": "http://127.0.0.1:1/x"}]})",
         "redirect of a request body to another server refused"},
        {"redirect to another scheme", R"({"steps": [{"kind": "redirect", "location": "https://127.0.0.1/x"}]})",
         "redirect to an unsupported location refused"},
        {"redirect with a bad port", R"({"steps": [{"kind": "redirect", "location": "http://127.0.0.1:99999/x"}]})",
         "bad redirect location"},
        {"no data in time", R"({"steps": [{"kind": "hang"}]})", "no data within the time limit"},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer(c.scenario)) << peer.GetError();
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
        connection.SetTimeouts(2000, 400);
        EXPECT_EQ("<none>", Exchange(connection, "body")) << c.name;
        EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.name;
    }
}

TEST(HttpClient, RefusedPortAndRefusedProxy)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    const int closedPort = PeerProcess::FreePort();
    {
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", closedPort, "/s");
        HttpTransfer transfer(&connection, "body");
        EXPECT_TRUE(transfer.IsFailed());
        EXPECT_TRUE(transfer.IsDone());
        EXPECT_EQ(HTTPConnection::Error, connection.GetState());
    }
    {
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
        connection.SetProxy("127.0.0.1", closedPort);
        // One Send: the proxy is refused and marked failed, the server is reached directly.
        EXPECT_EQ(";16;ERROR_WRONGPACKETHASH\n", Exchange(connection, "p\nq"));
        EXPECT_TRUE(connection.IsProxyFailed());
        EXPECT_TRUE(log.Contains(std::string("HTTPConnection::SocketOpen: Proxy 127.0.0.1:")));
        const auto requests = PeerProcess::SplitRequestLog(peer.ReadRequestLog());
        ASSERT_EQ(1u, requests.size());
        EXPECT_EQ(0u, requests[0].find("POST /s HTTP/1.0\r\n"));
    }
}

TEST(HttpClient, PartialSendsCarryALargeBody)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    HTTPConnection connection(true, false);
    connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
    std::string large(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < large.size(); i += 4096)
        large[i] = '\n';
    const String body(static_cast<int32_t>(large.size()), large.data());
    const std::string answer = Exchange(connection, body, 60000);
    // The peer refuses the digest of every line but the last (the digest's place).
    EXPECT_EQ(large.size() / 4096 * std::string(";16;ERROR_WRONGPACKETHASH\n").size(), answer.size());
    const auto requests = PeerProcess::SplitRequestLog(peer.ReadRequestLog());
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(large, requests[0].substr(requests[0].size() - large.size()));
}

TEST(HttpClient, HostileChunkedAnswersEndAtTheCaps)
{
    // Size lines with long extensions carrying one byte each, and trailer lines
    // without end: the client gives up at its caps, long before the server has
    // written much.
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* logged;
    };
    const Case cases[] = {
        {"chunk extensions", {"--mode", "extensions", "--extension-length", "900"}, "answer longer than the cap"},
        {"endless trailers", {"--mode", "trailers", "--extension-length", "100"}, "trailer longer than the cap"},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartHostileServer(c.options)) << peer.GetError();
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
        connection.SetCaps(4096, 64 * 1024);
        EXPECT_EQ("<none>", Exchange(connection, "body", 10000)) << c.name;
        EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.name;
        const std::vector<long> sent = SentCounts(peer);
        ASSERT_EQ(1u, sent.size()) << c.name;
        // What the socket buffers hold on top of the caps, not the hundreds of
        // megabytes an uncounted stream grows to.
        EXPECT_LT(sent[0], 32L * 1024 * 1024) << c.name;
    }
}

TEST(HttpClient, ADrippingAnswerEndsAtTheRequestTimeLimit)
{
    // One byte every 10 ms keeps the idle timer from ever running out; the
    // request's own limit (on an injected clock, a second a poll) ends it.
    PeerProcess peer;
    ASSERT_TRUE(peer.StartHostileServer({"--mode", "drip", "--count", "100000", "--interval", "0.01"}))
        << peer.GetError();
    struct Case {
        int32_t setting; // 0: the default
        int64_t limitMs;
    };
    for (const Case& c : {Case{0, HTTPConnection::kDefaultRequestTimeLimitMs}, Case{5000, 5000}}) {
        LogCapture log(gLogNet, LOG_DEBUG);
        int64_t now = 1000000;
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
        connection.SetClock([&now] { return now; });
        connection.SetTimeouts(2000, 600000);
        connection.SetRequestTimeLimit(c.setting);
        const int64_t start = now;
        HttpTransfer transfer(&connection, "body");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!transfer.IsDone() && std::chrono::steady_clock::now() < deadline) {
            now += 1000;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(transfer.IsDone()) << c.limitMs;
        EXPECT_EQ(nullptr, transfer.GetData()) << c.limitMs;
        EXPECT_TRUE(log.Contains(std::string("no whole answer within the request time limit"))) << c.limitMs;
        EXPECT_FALSE(log.Contains(std::string("no data within the time limit"))) << c.limitMs;
        EXPECT_GT(now - start, c.limitMs) << c.limitMs;
        EXPECT_LE(now - start, c.limitMs + 1000) << c.limitMs;
    }
}

TEST(HttpClient, ConnectTimeLimitEndsAHandshakeNeverAnswered)
{
    SilentListener silent;
    ASSERT_NE(0, silent.port);
    {
        // The blocking open waits its limit, then fails as timed out (not refused).
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", silent.port, "/s");
        connection.SetTimeouts(300, 2000);
        const auto start = std::chrono::steady_clock::now();
        HttpTransfer transfer(&connection, "body");
        EXPECT_TRUE(transfer.IsFailed());
        EXPECT_TRUE(log.Contains("could not connect to socket, " + std::to_string(ETIMEDOUT)));
        // Far below the system's own give-up of about two minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    }
    {
        // The polled open counts its limit on the connection's clock.
        LogCapture log(gLogNet, LOG_DEBUG);
        int64_t now = 0;
        auto* connection = new HTTPConnection(false, true);
        connection->SetServer("127.0.0.1", silent.port, "/s");
        connection->SetClock([&now] { return now; });
        connection->SetTimeouts(5000, 2000);
        HttpTransfer transfer(connection, "body", true, true);
        int polls = 0;
        while (!transfer.IsDone() && polls < 100) {
            ++polls;
            now += 1000;
        }
        EXPECT_TRUE(transfer.IsFailed());
        EXPECT_TRUE(log.Contains(std::string("connect timed out")));
        EXPECT_GE(polls, 5);
        EXPECT_LE(polls, 7);
    }
}

TEST(HttpClient, PoolHandsOutIdleConnectionsByProxyChoice)
{
    HttpConnectionPool pool("127.0.0.1", 8000, "proxy", 3128);
    HTTPConnection* direct = pool.GetConnection();
    EXPECT_EQ(direct, pool.GetConnection());
    EXPECT_EQ(0, direct->GetProxyPort());
    pool.SetUseProxy(true);
    HTTPConnection* proxied = pool.GetConnection();
    EXPECT_NE(direct, proxied);
    EXPECT_EQ(3128, proxied->GetProxyPort());
    EXPECT_EQ(2, pool.GetCount());
    pool.CloseAll();
    EXPECT_EQ(0, pool.GetCount());
}

} // namespace HttpClientTestLocal
