#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpConnectionPool.h"
#include "net/http/HttpResponseReader.h"
#include "net/http/HttpTransfer.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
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


// A loopback server driven step by step from the test's own thread: the client
// connects into its backlog, so a blocking open and send need no accept first.
// It listens on the port asked for (0: any free one), so a server that went
// away can come back where it was.
class ScriptedServer {
public:
    explicit ScriptedServer(int wantedPort = 0)
    {
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(wantedPort));
        socklen_t length = sizeof(address);
        if (bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(mListener, 4) == 0 &&
            getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~ScriptedServer()
    {
        if (mPeer >= 0)
            close(mPeer);
        close(mListener);
    }
    // Takes the waiting connection and reads its request head; false when no
    // client came within ten seconds.
    bool AcceptRequest()
    {
        pollfd waiting{mListener, POLLIN, 0};
        if (poll(&waiting, 1, 10000) != 1)
            return false;
        mPeer = accept(mListener, nullptr, nullptr);
        std::string head;
        char byte = 0;
        while (mPeer >= 0 && head.find("\r\n\r\n") == std::string::npos && read(mPeer, &byte, 1) == 1)
            head.push_back(byte);
        if (head.find("\r\n\r\n") == std::string::npos)
            return false;
        // The body too: a close with unread bytes would reset the connection.
        const size_t length = head.find("Content-Length: ");
        size_t left = length == std::string::npos ? 0 : std::stoul(head.substr(length + 16));
        while (left > 0 && read(mPeer, &byte, 1) == 1)
            --left;
        lastHead = head;
        return left == 0;
    }
    bool Write(const std::string& bytes) { return write(mPeer, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
    int port = 0;
    std::string lastHead;

private:
    int mListener;
    int mPeer = -1;
};

// Steps the transfer until its connection has received at least count bytes
// (or it ended, or ten seconds passed).
bool ReceiveUpTo(HttpTransfer& transfer, int32_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transfer.GetReceivedSize() < count && std::chrono::steady_clock::now() < deadline) {
        if (transfer.IsDone())
            return false;
        transfer.GetConnection()->WaitForSocket(10);
    }
    return transfer.GetReceivedSize() >= count;
}

// Counts the polls that waiting makes.
class CountingTransfer : public HttpTransfer {
public:
    using HttpTransfer::HttpTransfer;
    bool IsDone() override
    {
        ++polls;
        return HttpTransfer::IsDone();
    }
    int polls = 0;
};

} // namespace

TEST(HttpClient, AnAnswerBelowTheProgressFloorEndsAsTooSlow)
{
    // 5000 bytes at 0 s and at 20 s keep the answer going at 40 s; 100 bytes at
    // 45 s keep the idle timer from running out, yet the half minute up to 65 s
    // brought fewer than 4096 bytes.
    ScriptedServer server;
    ASSERT_NE(0, server.port);
    int64_t now = 1000000;
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", server.port, "/s");
    connection.SetClock([&now] { return now; });
    HttpTransfer transfer(&connection, "body");
    ASSERT_TRUE(server.AcceptRequest());
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
    const int32_t headSize = static_cast<int32_t>(head.size());
    ASSERT_TRUE(server.Write(head + std::string(5000, 'a')));
    ASSERT_TRUE(ReceiveUpTo(transfer, headSize + 5000));
    now += 20000;
    ASSERT_TRUE(server.Write(std::string(5000, 'b')));
    ASSERT_TRUE(ReceiveUpTo(transfer, headSize + 10000));
    now += 20000;
    EXPECT_FALSE(transfer.IsDone());
    now += 5000;
    ASSERT_TRUE(server.Write(std::string(100, 'c')));
    ASSERT_TRUE(ReceiveUpTo(transfer, headSize + 10100));
    EXPECT_FALSE(transfer.IsDone());
    now += 20000;
    EXPECT_TRUE(transfer.IsDone());
    EXPECT_EQ(nullptr, transfer.GetData());
    EXPECT_EQ(0u, transfer.GetFailureText().find("too slow")) << transfer.GetFailureText();
}

TEST(HttpClient, AFloorOfItsOwnAndNoFloorAtAll)
{
    struct Case {
        int32_t windowMs;
        int32_t minBytes;
        bool endsAt10;
        bool endsAt25;
    };
    // 3000 bytes at 0 s, then nothing. A floor of 10 s: 3000 bytes are enough
    // for 2000 but not 4000, and the window 15 s to 25 s is empty. No floor: on
    // at 25 s (the default window would not even have begun to count).
    const Case cases[] = {{10000, 4000, true, true}, {10000, 2000, false, true}, {0, 0, false, false}};
    for (const Case& c : cases) {
        ScriptedServer server;
        int64_t now = 0;
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", server.port, "/s");
        connection.SetClock([&now] { return now; });
        connection.SetProgressLimit(c.windowMs, c.minBytes);
        HttpTransfer transfer(&connection, "body");
        ASSERT_TRUE(server.AcceptRequest());
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n";
        ASSERT_TRUE(server.Write(head + std::string(3000, 'a')));
        ASSERT_TRUE(ReceiveUpTo(transfer, static_cast<int32_t>(head.size()) + 3000));
        now += 10000;
        EXPECT_EQ(c.endsAt10, transfer.IsDone()) << c.windowMs << " " << c.minBytes;
        now += 15000;
        EXPECT_EQ(c.endsAt25, transfer.IsDone()) << c.windowMs << " " << c.minBytes;
        if (c.endsAt25) {
            EXPECT_EQ(0u, transfer.GetFailureText().find("too slow")) << transfer.GetFailureText();
        }
    }
}

TEST(HttpClient, WaitingForAnAnswerSleepsOnTheSocket)
{
    ScriptedServer server;
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", server.port, "/s");
    CountingTransfer transfer(&connection, "body");
    ASSERT_TRUE(server.AcceptRequest());
    // Nothing comes: the whole budget passes in a few polls, not thousands.
    EXPECT_FALSE(transfer.WaitUntilDone(300));
    EXPECT_LE(transfer.polls, 4);
    ASSERT_TRUE(server.Write("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    EXPECT_TRUE(transfer.WaitUntilDone(10000));
    ASSERT_NE(nullptr, transfer.GetData());
    EXPECT_EQ("ok", std::string(reinterpret_cast<const char*>(transfer.GetData()), size_t(transfer.GetSize())));
}

TEST(HttpClient, ADownloadArrivesWholeWithoutItsOwnerPolling)
{
    // A download transfer receives on a thread of its own once started: its
    // owner may look as seldom as it likes.
    ScriptedServer server;
    HttpTransfer transfer("127.0.0.1", server.port, "/big", "", "", 0);
    ASSERT_TRUE(transfer.IsInBackground());
    EXPECT_FALSE(transfer.IsDone());
    ASSERT_TRUE(server.AcceptRequest());
    const size_t size = 6 << 20;
    std::string body(size, 'x');
    for (size_t i = 0; i < size; i += 4096)
        body[i] = static_cast<char>('a' + (i / 4096) % 26);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    std::thread writer([&server, &head, &body] { server.Write(head + body); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (transfer.GetReceivedSize() < static_cast<int32_t>(head.size() + size) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writer.join();
    EXPECT_EQ(static_cast<int32_t>(head.size() + size), transfer.GetReceivedSize());
    ASSERT_TRUE(transfer.WaitUntilDone(10000));
    EXPECT_FALSE(transfer.IsFailed());
    ASSERT_EQ(static_cast<int32_t>(size), transfer.GetSize());
    EXPECT_TRUE(std::equal(body.begin(), body.end(), reinterpret_cast<const char*>(transfer.GetData())));
}

TEST(HttpClient, FailureTextsNameWhatEndedTheExchange)
{
    struct Case {
        const char* answer; // null: the server closes without a byte
        size_t bodyCap;
        const char* reason;
    };
    const Case cases[] = {
        {"HTTP/1.0 500 Oops\r\nContent-Length: 2\r\n\r\nno", 1000, "status 500"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n", 10, "size cap"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\nshort", 1000, "closed before the announced length"},
        {nullptr, 1000, "closed without an answer"},
        {"HTTP/1.0 200 OK\r\n\r\nfine", 1000, ""},
    };
    for (const Case& c : cases) {
        auto server = std::make_unique<ScriptedServer>();
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", server->port, "/s");
        connection.SetCaps(HttpResponseReader::kDefaultHeaderCap, c.bodyCap);
        HttpTransfer transfer(&connection, "body");
        ASSERT_TRUE(server->AcceptRequest());
        if (c.answer != nullptr) {
            ASSERT_TRUE(server->Write(c.answer));
        }
        server.reset();
        ASSERT_TRUE(transfer.WaitUntilDone(10000)) << c.reason;
        EXPECT_EQ(0u, transfer.GetFailureText().find(c.reason)) << c.reason << ": " << transfer.GetFailureText();
        if (*c.reason == 0) {
            EXPECT_EQ("", transfer.GetFailureText());
            EXPECT_EQ(4, transfer.GetSize());
        }
    }
    // Nobody listens on a port just given back.
    int port = 0;
    {
        ScriptedServer gone;
        port = gone.port;
    }
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", port, "/s");
    HttpTransfer transfer(&connection, "body");
    EXPECT_TRUE(transfer.IsFailed());
    EXPECT_EQ(0u, transfer.GetFailureText().find("refused")) << transfer.GetFailureText();
}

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
        // The idle limit: short only where the server never answers. A server
        // that answers keeps the connection's own, so that on a busy machine
        // its late answer is not taken for silence.
        int32_t idleMs = 0;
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
        {"no data in time", R"({"steps": [{"kind": "hang"}]})", "no data within the time limit", 400},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer(c.scenario)) << peer.GetError();
        LogCapture log(gLogNet, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/s");
        connection.SetTimeouts(2000, c.idleMs);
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

TEST(HttpClient, AProxyThatFailedIsTriedAgainOnceTheDirectWayFailsToo)
{
    // The player's road: the proxy is the game server itself and the server's
    // own address leads nowhere. The proxy goes away (the server is restarted)
    // and comes back on its port; the request after that must reach it.
    const int nowhere = PeerProcess::FreePort();
    const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const std::string target = "POST http://127.0.0.1:" + std::to_string(nowhere) + "/s HTTP/1.0\r\n";
    for (const bool nonBlockingOpen : {false, true}) {
        const std::string mode = nonBlockingOpen ? "non-blocking open" : "blocking open";
        HTTPConnection connection(false, nonBlockingOpen);
        connection.SetServer("127.0.0.1", nowhere, "/s");
        // Steps a request until it is on its way or has failed; the transfer is
        // done then only when it failed.
        const auto start = [&connection, nonBlockingOpen](const String& body) {
            // A connection that opens without blocking is taken up again only
            // closed or open, as the pool hands it out.
            if (nonBlockingOpen && connection.GetState() == HTTPConnection::Error)
                connection.Close();
            auto transfer = std::make_unique<HttpTransfer>(&connection, body, nonBlockingOpen, false);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (connection.GetState() != HTTPConnection::Sent && !transfer->IsDone() &&
                   std::chrono::steady_clock::now() < deadline)
                connection.WaitForSocket(10);
            return transfer;
        };
        int proxyPort = 0;
        {
            ScriptedServer proxy;
            ASSERT_NE(0, proxy.port);
            proxyPort = proxy.port;
            connection.SetProxy("127.0.0.1", proxyPort);
            auto transfer = start("first");
            ASSERT_TRUE(proxy.AcceptRequest()) << mode;
            EXPECT_EQ(0u, proxy.lastHead.find(target)) << mode << ": " << proxy.lastHead;
            ASSERT_TRUE(proxy.Write(answer));
            EXPECT_EQ("ok", HttpClientTestLocal::Run(*transfer)) << mode;
        }
        {
            auto transfer = start("while away");
            EXPECT_EQ("<none>", HttpClientTestLocal::Run(*transfer)) << mode;
            EXPECT_TRUE(transfer->IsFailed()) << mode;
        }
        ScriptedServer back(proxyPort);
        ASSERT_EQ(proxyPort, back.port) << mode;
        auto transfer = start("back");
        ASSERT_EQ(HTTPConnection::Sent, connection.GetState()) << mode << ": " << connection.GetFailureText();
        ASSERT_TRUE(back.AcceptRequest()) << mode;
        EXPECT_EQ(0u, back.lastHead.find(target)) << mode << ": " << back.lastHead;
        ASSERT_TRUE(back.Write(answer));
        EXPECT_EQ("ok", HttpClientTestLocal::Run(*transfer)) << mode;
        EXPECT_FALSE(connection.IsProxyFailed()) << mode;
    }
}

TEST(HttpClient, PartialSendsCarryALargeBody)
{
    // The body is above the server's usual limits of size and lines: it is
    // told to take it.
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("", "", "", {"--max-body", std::to_string(4 << 20), "--max-batch-lines", "1000"}))
        << peer.GetError();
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
        // The drip is far below the progress floor: only the time limit is looked at here.
        connection.SetProgressLimit(0, 0);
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
