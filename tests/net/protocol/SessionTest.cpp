/*
 * Exercises Session, mainly against a scripted peer server over HTTP, and checks both ends: the
 * requests the peer logged and the events the host recorded. SessionSetup queues commands on the
 * host's protocol and flushes them; the session puts an authorize line in front, repeats the batch
 * when the server hands out a new session id, and retries when no answer comes. The outcome
 * reaches the host as a SessionEvent, which OnServerData turns into answered commands, a message
 * or a connection error on ui.state.
 */
#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpTransfer.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/RequestBody.h"
#include "net/protocol/Session.h"
#include "support/LogCapture.h"

#include "core/system/LogCategories.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace SessionTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A host with one session to the peer and a mode whose state receives the answers.
struct SessionSetup {
    explicit SessionSetup(int port, bool persistent = false)
    {
        auto* connection = new HTTPConnection(persistent, false);
        connection->SetServer("127.0.0.1", port, "/qv11/server");
        connection->SetTimeouts(2000, 2000);
        host.sessions.emplace_back(new Session(connection));
        host.onEvent = [this](Event* event) {
            if (event->IsDerived(SessionEvent::TYPE))
                host.protocol->OnServerData(event, ui.state);
        };
    }
    // Queues commands of the words and flushes them on behalf of the state.
    void Send(const std::vector<const char*>& words)
    {
        for (const char* word : words)
            host.protocol->QueueCommand(MakeCommand(word, ui.state).release());
        host.protocol->Flush(ui.state);
        // In this helper a failing ASSERT only leaves Send; the calling test runs on into its own
        // checks.
        ASSERT_TRUE(host.RunUntilIdle());
    }
    Session& session() { return *host.sessions[0]; }

    FakeHost host;
    ModeWithState ui;
};

std::vector<std::string> Requests(const PeerProcess& peer) { return PeerProcess::SplitRequestLog(peer.ReadRequestLog()); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(Session, FirstRequestThenResendAfterNewSessionId)
{
    PeerProcess peer;
    const std::string scenario = PeerProcess::ReadDataFile("first_login.json");
    ASSERT_FALSE(scenario.empty());
    ASSERT_TRUE(peer.StartGameServer(scenario)) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    LogCapture log(gLogNetwork, LOG_DEBUG);
    setup.Send({"getproperty"});

    const auto requests = Requests(peer);
    ASSERT_EQ(2u, requests.size());
    // This request still has session id 0 and carries config; the repeat has id 42 and leaves
    // config out. An escape has two digits, so renderer\610\38sound\611 stands for
    // renderer=0&sound=1.
    EXPECT_TRUE(Has(requests[0], "command=authorize&clientedition=gold&language=en&nickname=skier&password=secret"
                                 "&versionhash=abc123&sessionid=0&timestamp=0&installationid=inst-7"
                                 "&hardwareinfo=PLATFORM\\61linux&config=renderer\\610\\38sound\\611&username=user\n"
                                 "command=getproperty\n"));
    EXPECT_TRUE(Has(requests[1], "&sessionid=42&timestamp=1&installationid=inst-7&hardwareinfo=PLATFORM\\61linux"
                                 "&username=user\ncommand=getproperty\n"));
    EXPECT_FALSE(Has(requests[1], "config="));
    EXPECT_EQ(42, setup.session().GetSessionId());
    // The timestamp sent is the counter before it goes up: 0 on the first request, 1 on the
    // repeat, and 2 is ready for the next.
    EXPECT_EQ(2, setup.session().GetRequestCounter());
    ASSERT_EQ(1u, setup.ui.state->answered.size());
    EXPECT_EQ(L"v;1", setup.ui.state->answered[0]->GetColumn(0));
    EXPECT_EQ(L"7", setup.ui.state->answered[0]->GetColumn(1));
    EXPECT_EQ(L"Racer", setup.host.profile.nickname);
    EXPECT_EQ(L"racer@x", setup.host.profile.username);
    EXPECT_TRUE(setup.host.profile.showAgb);
    // The password never reaches the log.
    EXPECT_TRUE(log.Contains(std::string("password=***")));
    // The first request above shows that secret is the password sent, and the capture takes in
    // debug lines, so an unmasked copy would be found.
    EXPECT_FALSE(log.Contains(std::string("secret")));
}

TEST(Session, PeerAcceptsOurDigestAndRefusesAFlippedByte)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    FakeHost host;
    CommandBatch batch;
    batch.Add(MakeCommand("ping").release());
    auto second = MakeCommand("echo");
    // The value holds characters that separate or escape fields, a newline and a non-ASCII letter,
    // so both sides must agree on the escaping as well as on the digest.
    second->AddParam("text", std::wstring(L"\u00e4=&;\\\n"));
    batch.Add(second.release());
    const String body = WriteRequestBody(batch);
    std::string flipped(body.GetText(), body.GetLength());
    // Flipping the lowest bit of the e turns the key text into tdxt. The body is still well
    // formed, so it is the digest that gives the change away, and both commands are refused.
    flipped[flipped.find("text") + 1] ^= 1;
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {std::string(body.GetText(), body.GetLength()), "ping;0\necho;0\n"},
             {flipped, "ping;16;ERROR_WRONGPACKETHASH\necho;16;ERROR_WRONGPACKETHASH\n"}}) {
        HTTPConnection connection(false, false);
        connection.SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        HttpTransfer transfer(&connection, String(static_cast<int32_t>(text.size()), text.data()));
        while (!transfer.IsDone())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_NE(nullptr, transfer.GetData());
        EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(transfer.GetData()), transfer.GetSize()));
    }
}

TEST(Session, EndlessRenewalEndsWithStatus3)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"renew_always": true})")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.Send({"a"});
    // With a new session id on each answer the batch could be repeated for ever; after the third
    // request the session gives up and reports it like an unreadable answer.
    EXPECT_EQ(3u, Requests(peer).size());
    ASSERT_EQ(1u, setup.host.events.size());
    EXPECT_EQ("Ro3.SessionEvent", setup.host.events[0].type);
    EXPECT_EQ(3, setup.host.events[0].status);
    EXPECT_EQ(1u, setup.ui.state->shownErrors.size());
    EXPECT_TRUE(setup.ui.state->answered.empty());
}

TEST(Session, AuthorizationFailureReachesTheStateAsSessionError)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"authorize_error": [5, "bad password"]})")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.Send({"a", "b"});
    ASSERT_EQ(1u, setup.host.events.size());
    EXPECT_EQ(5, setup.host.events[0].errorCode);
    EXPECT_EQ(L"bad password", setup.host.events[0].errorMessage);
    // Status 0 beside error code 5: the answer was readable and the refusal is held in the error
    // code, so a handler that looks only at the status would miss it.
    EXPECT_EQ(0, setup.host.events[0].status);
    ASSERT_EQ(1u, setup.ui.state->messages.size());
    EXPECT_EQ(L"bad password", setup.ui.state->messages[0]);
    EXPECT_TRUE(setup.ui.state->answered.empty());
}

// A login line whose error code is no number ("authorize;x;...") is an
// unreadable answer: the caller's batch comes back malformed and the state
// shows the connection error, none of its commands answered.
TEST(Session, AnUnreadableAuthorizationAnswerReachesTheStateAsMalformed)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"authorize_error": ["x", "garbage"]})")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.Send({"a", "b"});
    ASSERT_EQ(1u, setup.host.events.size());
    // The x gives no error code, so the code stays 0 and status 3 tells of the failure, the
    // reverse of a refusal with a number.
    EXPECT_EQ(0, setup.host.events[0].errorCode);
    EXPECT_EQ(3, setup.host.events[0].status);
    EXPECT_EQ(1u, setup.ui.state->shownErrors.size());
    EXPECT_TRUE(setup.ui.state->answered.empty());
}

// An answer that is no answer reaches the caller as malformed, with what came:
// a page where the lines should be, and lines for other commands.
TEST(Session, TheCallerHearsWhatCameOfAnAnswerThatCouldNotBeRead)
{
    struct Case {
        const char* scenario;
        const char* unreadable;
    };
    // The report counts raw bytes and quotes them with unprintable ones escaped: q, 0xff, 0xfe and
    // the newline make 4 bytes.
    const Case cases[] = {
        {R"({"steps": [{"kind": "status", "status": 200, "body": "<html>busy</html>"}]})",
         "17 bytes: \"<html>busy</html>\""},
        {R"({"steps": [{"kind": "raw", "data": "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nq\u00ff\u00fe\n"}]})",
         "4 bytes: \"q\\xff\\xfe\\n\""},
    };
    for (const Case& c : cases) {
        PeerProcess peer;
        ASSERT_TRUE(peer.StartGameServer(c.scenario)) << peer.GetError();
        SessionSetup setup(peer.GetPort());
        setup.Send({"a", "b"});
        ASSERT_EQ(1u, setup.host.events.size()) << c.scenario;
        EXPECT_EQ(CommandBatch::Malformed, setup.host.events[0].status) << c.scenario;
        EXPECT_EQ(c.unreadable, setup.host.events[0].unreadableAnswer) << c.scenario;
        EXPECT_EQ(1u, setup.ui.state->shownErrors.size()) << c.scenario;
        EXPECT_TRUE(setup.ui.state->answered.empty()) << c.scenario;
    }
}

TEST(Session, CallerFailureAtIndexOneKeepsTheStatistics)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"commands": {"b": ["7", "bad arguments"]}})")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    // Takes two requests, the first and its repeat under the new session id, so that the batch
    // tested below is requests[2]. What this send recorded is cleared before the real check.
    setup.Send({"first"});
    setup.host.events.clear();
    setup.ui.state->answered.clear();
    setup.host.playerStatisticsPending = true;
    setup.Send({"a", "b", "c"});
    const auto requests = Requests(peer);
    ASSERT_EQ(3u, requests.size());
    EXPECT_TRUE(Has(requests[2], "\ncommand=a\ncommand=b\ncommand=c\ncommand=stats_player&data=p-data"));
    ASSERT_EQ(1u, setup.host.events.size());
    EXPECT_EQ(2, setup.host.events[0].status);
    // The index counts from 0 over the caller's commands without the authorize line, so 1 is b.
    // Only a, which came before it, is answered; c is not.
    EXPECT_EQ(1, setup.host.events[0].failedIndex);
    // The statistics stand behind the failed command, so they do not count as accepted and are
    // kept.
    EXPECT_EQ(0, setup.host.profile.statisticsCleared);
    ASSERT_EQ(1u, setup.ui.state->answered.size());
    EXPECT_EQ(String("a"), setup.ui.state->answered[0]->GetName());
    EXPECT_EQ(L"bad arguments", setup.ui.state->messages.at(0));
}

TEST(Session, FailingStatisticsAloneLeavesTheCallerAnswered)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer(R"({"commands": {"stats_omra": ["8", "later"]}})")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.Send({"first"});
    setup.host.events.clear();
    setup.ui.state->answered.clear();
    setup.host.playerStatisticsPending = true;
    setup.host.adStatisticsPending = true;
    setup.Send({"a", "b"});
    ASSERT_EQ(1u, setup.host.events.size());
    // A failure in the statistics the session added itself is not the caller's, whose batch still
    // ends with status 0.
    EXPECT_EQ(0, setup.host.events[0].status);
    EXPECT_EQ(2u, setup.ui.state->answered.size());
    // The player statistics before the failed ad statistics were accepted; the ad statistics were not.
    EXPECT_EQ(1, setup.host.profile.statisticsCleared);
    EXPECT_EQ(0, setup.host.ads.cleared);
    EXPECT_EQ(0, setup.host.adDataStores);
}

TEST(Session, AcceptedAdStatisticsAreCleared)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.host.adStatisticsPending = true;
    LogCapture log(gLogOmrageneral, LOG_INFO);
    // Sends pending statistics without commands from a caller; the one request carries no
    // authorize line, so no session id has to be obtained first.
    EXPECT_TRUE(setup.session().SendOffline(nullptr, setup.ui.mode, setup.ui.state));
    ASSERT_TRUE(setup.host.RunUntilIdle());
    EXPECT_EQ(1, setup.host.ads.cleared);
    EXPECT_EQ(1, setup.host.adDataStores);
    EXPECT_TRUE(setup.host.adData.IsEmpty());
    EXPECT_EQ(1, setup.host.statisticsTimeResets);
    EXPECT_TRUE(log.Contains(std::string("Session::HandleSessionResponse(): http CommandStatsOmra successful")));
    const auto requests = Requests(peer);
    ASSERT_EQ(1u, requests.size());
    EXPECT_FALSE(Has(requests[0], "command=authorize"));
}

TEST(Session, EmptySendOfflineSendsNothing)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    EXPECT_FALSE(setup.session().SendOffline(nullptr, setup.ui.mode, setup.ui.state));
    EXPECT_FALSE(setup.host.network.IsBusy());
    // Gives a stray request time to reach the peer's log, as the check for emptiness could
    // otherwise pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(Requests(peer).empty());
}

TEST(Session, LeavesTheOtherSessionsEventAlone)
{
    FakeHost host;
    auto* first = new Session(new HTTPConnection(false, false));
    auto* second = new Session(new HTTPConnection(false, false));
    host.sessions.emplace_back(first);
    host.sessions.emplace_back(second);
    // The batch is made by second and put into hand-made events, so nothing goes over the network;
    // first has to see that the batch is not its own.
    CommandBatch* sent = second->CreateSessionRequest(nullptr, true);
    NetworkEvent event(sent, nullptr, nullptr);
    EXPECT_FALSE(first->OnNetworkEvent(&event));
    SessionEvent sessionEvent(sent, nullptr, nullptr);
    // The batch is its own, yet a SessionEvent is the finished result and not an answer to
    // process, so second leaves it alone.
    EXPECT_FALSE(second->OnNetworkEvent(&sessionEvent));
    EXPECT_TRUE(second->OnNetworkEvent(&event));
}

TEST(Session, RetriedLostAnswerGetsTheStoredAnswer)
{
    PeerProcess peer;
    const std::string scenario = PeerProcess::ReadDataFile("lost_answer.json");
    ASSERT_FALSE(scenario.empty());
    ASSERT_TRUE(peer.StartGameServer(scenario)) << peer.GetError();
    SessionSetup setup(peer.GetPort());
    setup.Send({"a"});
    const auto requests = Requests(peer);
    ASSERT_EQ(3u, requests.size());
    // The retry has to be equal to the byte, session id, timestamp and digest included, so that
    // the server can take it for the request it has already handled and give the stored answer.
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_EQ(42, setup.session().GetSessionId());
    ASSERT_EQ(1u, setup.host.events.size());
    EXPECT_EQ(0, setup.host.events[0].status);
    EXPECT_EQ(1u, setup.ui.state->answered.size());
}

TEST(Session, UnreachableOrSilentServerGivesUpAfterFourAttempts)
{
    for (bool silent : {false, true}) {
        PeerProcess peer;
        // One step more than needed: a fifth attempt would still meet a silent step and show up in
        // the request count.
        ASSERT_TRUE(peer.StartGameServer(R"({"steps": [{"kind": "silent"}, {"kind": "silent"}, {"kind": "silent"},
            {"kind": "silent"}, {"kind": "silent"}]})"))
            << peer.GetError();
        // The peer runs in both rounds, but the first round aims at a free port instead of the
        // peer's, so the peer's log stays empty.
        SessionSetup setup(silent ? peer.GetPort() : PeerProcess::FreePort());
        LogCapture log(gLogNetwork, LOG_DEBUG);
        setup.Send({"a"});
        EXPECT_EQ(4, log.Count(std::string("NewTransfer, retry=")));
        EXPECT_TRUE(log.Contains(std::string("give up")));
        EXPECT_EQ(silent ? 4u : 0u, Requests(peer).size());
        ASSERT_EQ(1u, setup.host.events.size());
        EXPECT_EQ(1, setup.host.events[0].status);
        EXPECT_EQ(1u, setup.ui.state->shownErrors.size());
    }
}

} // namespace SessionTestLocal
