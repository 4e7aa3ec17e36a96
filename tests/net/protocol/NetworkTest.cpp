#include "net/NetTestDoubles.h"
#include "net/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/RequestBody.h"

#include <gtest/gtest.h>

#include <chrono>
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

} // namespace NetworkTestLocal
