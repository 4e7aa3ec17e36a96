#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/RequestBody.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <chrono>
#include <sstream>
#include <thread>

namespace NetworkTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

String BodyOf(const char* word)
{
    CommandBatch batch;
    batch.Add(MakeCommand(word).release());
    return WriteRequestBody(batch);
}

std::string RunTransfer(HttpTransfer& transfer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!transfer.IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (transfer.GetData() == nullptr)
        return "<none>";
    return std::string(reinterpret_cast<const char*>(transfer.GetData()), transfer.GetSize());
}

} // namespace

TEST(Network, AHandlerMaySendTheNextRequestFromInsideTheEvent)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    FakeHost host;
    ModeWithState ui;
    auto* connection = new HTTPConnection(false, false);
    connection->SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
    host.sessions.emplace_back(new Session(connection));
    auto& protocol = static_cast<HttpProtocol&>(*host.protocol);
    protocol.SetUseSession(false);
    int handled = 0;
    host.onEvent = [&](Event* event) {
        if (!event->IsDerived(NetworkEvent::TYPE))
            return;
        protocol.OnServerData(event, ui.state);
        if (++handled == 1) {
            protocol.QueueCommand(MakeCommand("second", ui.state).release());
            protocol.Flush(ui.state);
        }
    };
    protocol.QueueCommand(MakeCommand("first", ui.state).release());
    protocol.Flush(ui.state);
    ASSERT_TRUE(host.RunUntilIdle());
    EXPECT_EQ(2, handled);
    ASSERT_EQ(2u, ui.state->answered.size());
    // The first batch went with the second flush; the second is still there.
    EXPECT_EQ(String("second"), ui.state->answered[1]->GetName());
    EXPECT_EQ(2u, PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size());
}

TEST(Network, ACancelledRequestsLateAnswerIsNotTakenForTheNext)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"steps": [{"kind": "delay", "seconds": 0.3}]})")) << peer.GetError();
    FakeHost host;
    HTTPConnection connection(true, false);
    connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
    {
        HttpTransfer cancelled(&connection, BodyOf("first"));
        EXPECT_FALSE(cancelled.IsDone());
    }
    EXPECT_EQ(HTTPConnection::Closed, connection.GetState());
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    HttpTransfer next(&connection, BodyOf("second"));
    EXPECT_EQ("second;0\n", RunTransfer(next));
}

TEST(Network, DeferredTransferOpensWithoutBlocking)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    FakeHost host;
    {
        auto* connection = new HTTPConnection(false, true);
        connection->SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        HttpTransfer transfer(connection, BodyOf("download"), true, true);
        EXPECT_EQ("download;0\n", RunTransfer(transfer));
        EXPECT_FALSE(transfer.IsFailed());
    }
    {
        auto* connection = new HTTPConnection(false, true);
        connection->SetServer("127.0.0.1", PeerProcess::FreePort(), "/qv11/server");
        HttpTransfer transfer(connection, BodyOf("download"), true, true);
        EXPECT_EQ("<none>", RunTransfer(transfer));
        EXPECT_TRUE(transfer.IsFailed());
    }
    {
        // A refused proxy: the same transfer goes on directly.
        auto* connection = new HTTPConnection(false, true);
        connection->SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        connection->SetProxy("127.0.0.1", PeerProcess::FreePort());
        HttpTransfer transfer(connection, BodyOf("direct"), true, true);
        EXPECT_EQ("direct;0\n", RunTransfer(transfer));
        EXPECT_TRUE(connection->IsProxyFailed());
    }
}

TEST(Network, MalformedUtf8IsNotRetried)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"steps": [{"kind": "raw", "data": "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na\u00ff\u00fe;0"}]})"))
        << peer.GetError();
    FakeHost host;
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
    CommandBatch batch;
    batch.Add(MakeCommand("a").release());
    host.network.Send(&connection, &batch, nullptr, nullptr);
    ASSERT_TRUE(host.RunUntilIdle());
    ASSERT_EQ(1u, host.events.size());
    EXPECT_EQ("Ro3.NetworkEvent", host.events[0].type);
    EXPECT_EQ(3, host.events[0].status);
    EXPECT_EQ(1u, PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size());
}

// Bytes that are no HTTP answer at all (no status line, not UTF-8) came from
// the server all the same: the request is not sent again, and the caller
// hears what came, not that nothing did.
TEST(Network, AnAnswerWithoutAnHttpHeaderIsNotRetriedAndSaysWhatCame)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(garbage\u00ff\u00fe)", "9 bytes: \"garbage\\xff\\xfe\""},
        {R"(busy)", "4 bytes: \"busy\""},
    };
    for (const auto& [data, unreadable] : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer(std::string(R"({"steps": [{"kind": "raw", "data": ")") + data +
                                         R"("}, {"kind": "normal"}]})"))
            << peer.GetError();
        FakeHost host;
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        CommandBatch batch;
        batch.Add(MakeCommand("a").release());
        host.network.Send(&connection, &batch, nullptr, nullptr);
        ASSERT_TRUE(host.RunUntilIdle()) << data;
        ASSERT_EQ(1u, host.events.size()) << data;
        EXPECT_EQ(CommandBatch::Malformed, host.events[0].status) << data;
        EXPECT_EQ(unreadable, host.events[0].unreadableAnswer) << data;
        EXPECT_EQ(1u, PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size()) << data;
    }
}

TEST(Network, AnswersThatAreNotStrictUtf8AreRefused)
{
    // Overlong forms, surrogates and code points past U+10FFFF make the whole
    // answer malformed; the least and greatest valid forms of each length pass.
    struct Case {
        std::string body;
        int32_t status;
    };
    const Case cases[] = {
        {"ping;0;\xC0\x80\n", CommandBatch::Malformed},
        {"ping;0;\xC1\xBF\n", CommandBatch::Malformed},
        {"ping;0;\xE0\x80\x80\n", CommandBatch::Malformed},
        {"ping;0;\xE0\x9F\xBF\n", CommandBatch::Malformed},
        {"ping;0;\xF0\x8F\xBF\xBF\n", CommandBatch::Malformed},
        {"ping;0;\xED\xA0\x80\n", CommandBatch::Malformed},
        {"ping;0;\xED\xBF\xBF\n", CommandBatch::Malformed},
        {"ping;0;\xF4\x90\x80\x80\n", CommandBatch::Malformed},
        {"ping;0;\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n",
         CommandBatch::Answered},
    };
    // One raw answer per request, in order; each byte goes out as the JSON escape of its value.
    std::string steps;
    for (const Case& c : cases) {
        const std::string answer = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
        std::string data;
        for (unsigned char byte : answer) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            data += escaped;
        }
        steps += std::string(steps.empty() ? "" : ", ") + R"({"kind": "raw", "data": ")" + data + "\"}";
    }
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"steps": [)" + steps + "]}")) << peer.GetError();
    FakeHost host;
    for (const Case& c : cases) {
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        CommandBatch batch;
        batch.Add(MakeCommand("ping").release());
        host.events.clear();
        host.network.Send(&connection, &batch, nullptr, nullptr);
        ASSERT_TRUE(host.RunUntilIdle());
        ASSERT_EQ(1u, host.events.size());
        EXPECT_EQ(c.status, host.events[0].status) << c.body;
    }
    // A refused answer is not asked for again.
    EXPECT_EQ(std::size(cases), PeerProcess::SplitRequestLog(peer.ReadRequestLog()).size());
}

TEST(Network, AGoneProtocolTakesItsRequestInFlightAlong)
{
    FakeHost host;
    ModeWithState ui;
    auto* connection = new HTTPConnection(false, false);
    connection->SetServer("127.0.0.1", PeerProcess::FreePort(), "/qv11/server");
    host.sessions.emplace_back(new Session(connection));
    auto& protocol = static_cast<HttpProtocol&>(*host.protocol);
    protocol.SetUseSession(false);
    protocol.QueueCommand(MakeCommand("a", ui.state).release());
    protocol.Flush(ui.state);
    EXPECT_TRUE(host.network.IsBusy());
    host.protocol.reset();
    EXPECT_FALSE(host.network.IsBusy());
    host.network.HeartBeat();
    EXPECT_TRUE(host.events.empty());
}

TEST(Network, DecodedBlowUpsAreRefusedAsMalformed)
{
    // Answers within the HTTP cap that would split into millions of columns or
    // lines are refused before they are split; the debug log shows only their head.
    const std::string fill = std::to_string(16 * 1024 * 1024 - 16);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* logged;
    };
    const Case cases[] = {
        {"separators", {"--mode", "body", "--prefix", "ping;0", "--fill", ";", "--count", fill, "--suffix", "\\n"},
         "more than 65536 columns"},
        {"line feeds", {"--mode", "body", "--prefix", "ping;0\\n", "--fill", "\\n", "--count", fill},
         "Got more response lines than commands sent"},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartHostileServer(c.options)) << peer.GetError();
        FakeHost host;
        LogCapture log(gLogNetwork, LOG_DEBUG);
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        CommandBatch batch;
        batch.Add(MakeCommand("ping").release());
        host.network.Send(&connection, &batch, nullptr, nullptr);
        ASSERT_TRUE(host.RunUntilIdle(60000)) << c.name;
        ASSERT_EQ(1u, host.events.size()) << c.name;
        EXPECT_EQ(CommandBatch::Malformed, host.events[0].status) << c.name;
        EXPECT_TRUE(log.Contains(std::string(c.logged))) << c.name;
        size_t longest = 0;
        for (const std::wstring& line : log.Lines())
            if (line.find(L"Got response: ping;0") != std::wstring::npos)
                longest = std::max(longest, line.size());
        EXPECT_GT(longest, 0u) << c.name;
        EXPECT_LT(longest, 2 * Network::kLoggedAnswerBytes) << c.name;
        EXPECT_TRUE(log.Contains(" ... (" + std::to_string(16 * 1024 * 1024 - 16 + 7) + " bytes)")) << c.name;
    }
}

TEST(Network, ARequestPastItsTimeLimitIsRetriedAsATimeOut)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartHostileServer({"--mode", "drip", "--count", "100000", "--interval", "0.01"}))
        << peer.GetError();
    FakeHost host;
    LogCapture log(gLogNetwork, LOG_DEBUG);
    int64_t now = 0;
    HTTPConnection connection(false, false);
    connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
    connection.SetClock([&now] { return now; });
    connection.SetTimeouts(2000, 600000);
    connection.SetRequestTimeLimit(3000);
    CommandBatch batch;
    batch.Add(MakeCommand("ping").release());
    host.network.Send(&connection, &batch, nullptr, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (host.network.IsBusy() && std::chrono::steady_clock::now() < deadline) {
        now += 1000;
        host.network.HeartBeat();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(host.network.IsBusy());
    ASSERT_EQ(1u, host.events.size());
    EXPECT_EQ(CommandBatch::GaveUp, host.events[0].status);
    // Each of the four attempts ended without data, as a time-out does.
    EXPECT_EQ(4, log.Count(std::string("Transfer failed, got no data")));
    EXPECT_TRUE(log.Contains(std::string("give up")));
    // Four attempts reached the server.
    std::vector<std::string> ended;
    const auto wait = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ended.size() < 4 && std::chrono::steady_clock::now() < wait) {
        std::istringstream lines(peer.ReadRequestLog());
        ended.clear();
        for (std::string line; std::getline(lines, line);)
            ended.push_back(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(4u, ended.size());
}

} // namespace NetworkTestLocal
