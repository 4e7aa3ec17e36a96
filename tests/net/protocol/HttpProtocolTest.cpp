/*
 * Follows a server answer from the network event through the HTTP protocol to the state that
 * asked. The batch status decides whether commands are handed to the state, an error is shown or
 * nothing happens, and a session error overrides the batch. One test runs against a real local
 * server process to send a request in the middle of an answer. The rest covers login flags, their
 * events and the known error codes.
 */
#include "net/NetTestDoubles.h"
#include "support/PeerProcess.h"
#include "net/http/HTTPConnection.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocol.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ProtocolPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace HttpProtocolTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A batch of three commands owned by the state, answered with the text.
std::unique_ptr<CommandBatch> AnsweredBatch(StateMachineState* owner, const std::string& answer)
{
    auto batch = std::make_unique<CommandBatch>();
    for (const char* word : {"a", "b", "c"})
        batch->Add(MakeCommand(word, owner).release());
    // The result is ignored, since some callers want a batch with a failed command.
    batch->ParseResponse(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int32_t>(answer.size()));
    return batch;
}

} // namespace

TEST(HttpProtocol, OnServerDataByStatus)
{
    struct Case {
        const char* name;
        std::string answer;  // empty: status set by hand
        int32_t forcedStatus;
        size_t answered;     // commands handed to the state
        size_t shownErrors;  // network boxes shown
        bool failedCommandShown;
        const wchar_t* message;
    };
    // A forced status of -1 leaves the parsed one in place. Code 14 comes with an empty message
    // and is shown by its error name, while code 40 brings its own text, which is shown instead.
    // In both rows command a is still handed over before the error at b, and c is not.
    const Case cases[] = {
        {"answered", "a;0\nb;0\nc;0\n", -1, 3, 0, false, nullptr},
        {"gave up", "", 1, 0, 1, false, nullptr},
        {"malformed", "", 3, 0, 1, false, nullptr},
        {"ignored", "", 4, 0, 0, false, nullptr},
        {"failed at 1", "a;0\nb;14;\n\n", -1, 1, 1, true, L"ERROR_NOTOURNAMENT"},
        {"failed with message", "a;0\nb;40;no way\n\n", -1, 1, 1, true, L"no way"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        ModeWithState setup;
        HttpProtocol& protocol = static_cast<HttpProtocol&>(*host.protocol);
        // Rows without an answer get a fully answered batch whose status is then overwritten. That
        // no command is handed over shows that the status decides, not the content.
        auto batch = AnsweredBatch(setup.state, c.answer.empty() ? "a;0\nb;0\nc;0\n" : c.answer);
        if (c.forcedStatus >= 0)
            batch->SetStatus(c.forcedStatus);
        // The event gets a plain pointer; the batch stays with the local unique_ptr, which
        // outlives it.
        SessionEvent event(batch.get(), setup.mode, setup.state);
        EXPECT_TRUE(protocol.OnServerData(&event, setup.state)) << c.name;
        // The wait ends exactly once for each status, even for an ignored batch that shows
        // nothing.
        EXPECT_EQ(1, setup.state->waitsEnded) << c.name;
        EXPECT_EQ(c.answered, setup.state->answered.size()) << c.name;
        ASSERT_EQ(c.shownErrors, setup.state->shownErrors.size()) << c.name;
        if (c.shownErrors == 1) {
            // The box names the failed command if there is one, and gets null when the batch
            // failed as a whole.
            EXPECT_EQ(c.failedCommandShown ? batch->GetCommand(1) : nullptr, setup.state->shownErrors[0]) << c.name;
        }
        if (c.message != nullptr) {
            ASSERT_EQ(1u, setup.state->messages.size()) << c.name;
            EXPECT_EQ(std::wstring(c.message), setup.state->messages[0]) << c.name;
        }
    }
}

TEST(HttpProtocol, SessionErrorAndEventKinds)
{
    FakeHost host;
    ModeWithState setup;
    HttpProtocol& protocol = static_cast<HttpProtocol&>(*host.protocol);
    auto batch = AnsweredBatch(setup.state, "a;0\nb;0\nc;0\n");

    SessionEvent failed(batch.get(), setup.mode, setup.state);
    // The batch itself is fully answered, yet with a session error none of its commands reach the
    // state. The error text is empty, so the message comes from code 3.
    failed.SetError(3, L"");
    EXPECT_TRUE(protocol.OnServerData(&failed, setup.state));
    EXPECT_TRUE(setup.state->answered.empty());
    ASSERT_EQ(1u, setup.state->shownErrors.size());
    EXPECT_EQ(nullptr, setup.state->shownErrors[0]);
    EXPECT_EQ(L"ERROR_INVALIDVERSION", setup.state->messages.at(0));
    // Code 3 also marks the version as invalid and empties the host's version hash. Opening the
    // protocol again takes the mark back.
    EXPECT_TRUE(protocol.IsVersionInvalid());
    EXPECT_TRUE(host.versionHash.IsEmpty());
    protocol.Open(1);
    EXPECT_FALSE(protocol.IsVersionInvalid());

    // With the session on only session events count, with it off only plain network events.
    NetworkEvent plain(batch.get(), setup.mode, setup.state);
    EXPECT_FALSE(protocol.OnServerData(&plain, setup.state));
    protocol.SetUseSession(false);
    EXPECT_FALSE(protocol.OnServerData(&failed, setup.state));
    EXPECT_TRUE(protocol.OnServerData(&plain, setup.state));
    // The refused events and the failed one handed over nothing, so these three all come from the
    // last call.
    EXPECT_EQ(3u, setup.state->answered.size());
    // The kind is right for a protocol without session, but there is no batch to read.
    NetworkEvent empty(nullptr, setup.mode, setup.state);
    EXPECT_FALSE(protocol.OnServerData(&empty, setup.state));
}

TEST(HttpProtocol, ARequestSentFromInsideAnAnswerLeavesTheWalkedBatchWhole)
{
    // The state sends its next request while it takes the first of two answers;
    // the second answer still comes from the batch being walked. Through the
    // session the request lets go of the caller batch, directly of its own.
    PeerProcess peer;
    ASSERT_TRUE(peer.StartGameServer("")) << peer.GetError();
    for (const bool useSession : {true, false}) {
        FakeHost host;
        ModeWithState ui;
        auto* connection = new HTTPConnection(false, false);
        // The connection is set up before the session takes it over.
        connection->SetServer("127.0.0.1", peer.GetPort(), "/qv11/server");
        connection->SetTimeouts(2000, 2000);
        host.sessions.emplace_back(new Session(connection));
        HttpProtocol& protocol = static_cast<HttpProtocol&>(*host.protocol);
        protocol.SetUseSession(useSession);
        // Stands in for the running mode: each event the host raises goes straight to the
        // protocol.
        host.onEvent = [&](Event* event) { protocol.OnServerData(event, ui.state); };
        std::vector<std::string> answered;
        ui.state->onAnswer = [&](ProtocolCommand* command) {
            answered.push_back(command->GetName().GetText());
            // Sends on the first answer alone. Doing so on each one would queue a new request
            // every time, and the host would not become idle.
            if (answered.size() == 1) {
                protocol.QueueCommand(MakeCommand("third", ui.state).release());
                protocol.Flush(ui.state);
            }
        };
        protocol.QueueCommand(MakeCommand("first", ui.state).release());
        protocol.QueueCommand(MakeCommand("second", ui.state).release());
        protocol.Flush(ui.state);
        ASSERT_TRUE(host.RunUntilIdle()) << useSession;
        // "third" comes last because its answer arrives with a later event, after the walk over
        // the first batch has finished.
        EXPECT_EQ((std::vector<std::string>{"first", "second", "third"}), answered) << useSession;
        EXPECT_TRUE(ui.state->shownErrors.empty()) << useSession;
    }
}

TEST(HttpProtocol, LoggedInRaisesAnEventOnEveryCall)
{
    FakeHost host;
    host.protocol->SetLoggedIn(true);
    // The flag is already set, but the call raises its event all the same.
    host.protocol->SetLoggedIn(true);
    host.protocol->SetLoginState(false);
    ASSERT_EQ(3u, host.events.size());
    EXPECT_EQ("Ro3.UserLoggedInEvent", host.events[0].type);
    EXPECT_EQ("Ro3.UserLoggedInEvent", host.events[1].type);
    EXPECT_EQ("Ro3.UserLoggedOutEvent", host.events[2].type);
    EXPECT_FALSE(host.protocol->IsLoggedIn());
    // SetLoginState reaches the profile as well as the protocol's flag.
    EXPECT_FALSE(host.profile.loginOk);
}

TEST(HttpProtocol, TheLoginStateGoesToTheProfileAndTheLoggedInFlagTheProfilesFlagAloneDoesNot)
{
    using Setter = void (Protocol::*)(bool);
    // The two setters marked true change both flags and raise one event; SetLoginOk changes the
    // profile alone.
    const struct {
        const char* name;
        Setter set;
        bool raisesEvents;
    } cases[] = {
        {"SetLoginState", &Protocol::SetLoginState, true},
        {"OnConnectionState", &Protocol::OnConnectionState, true},
        {"SetLoginOk", &Protocol::SetLoginOk, false},
    };
    for (const auto& c : cases) {
        for (bool flag : {true, false}) {
            FakeHost host;
            // Both flags start at the opposite value, so a setter that does nothing is noticed.
            host.profile.loginOk = !flag;
            host.protocol->SetLoggedIn(!flag);
            // The preparation above raises an event of its own, which must not be counted.
            host.events.clear();
            ((*host.protocol).*c.set)(flag);
            EXPECT_EQ(host.profile.loginOk, flag) << c.name << " " << flag;
            // For SetLoginOk the protocol's flag has to keep the value from the preparation.
            EXPECT_EQ(host.protocol->IsLoggedIn(), c.raisesEvents ? flag : !flag) << c.name << " " << flag;
            ASSERT_EQ(host.events.size(), c.raisesEvents ? 1u : 0u) << c.name << " " << flag;
            if (c.raisesEvents) {
                EXPECT_EQ(host.events[0].type, flag ? "Ro3.UserLoggedInEvent" : "Ro3.UserLoggedOutEvent") << c.name;
            }
        }
    }
}

TEST(HttpProtocol, KnownCodesAndPackets)
{
    FakeHost host;
    HttpProtocol& protocol = static_cast<HttpProtocol&>(*host.protocol);
    // The known codes are tested at their edges: 0 and 16 are inside, -1 and 17 outside.
    EXPECT_TRUE(protocol.IsKnownErrorCode(0));
    EXPECT_TRUE(protocol.IsKnownErrorCode(16));
    EXPECT_FALSE(protocol.IsKnownErrorCode(17));
    EXPECT_FALSE(protocol.IsKnownErrorCode(-1));
    EXPECT_FALSE(protocol.UsesNamedValues());
    std::unique_ptr<ProtocolPacket> packet(protocol.CreatePacket());
    // A new packet already counts two named values before anything is set.
    EXPECT_EQ(2, packet->GetNamedCount());
    EXPECT_STREQ("Ro3.HttpProtocol", protocol.GetType().GetName());
    EXPECT_TRUE(protocol.GetType().IsDerived(Protocol::TYPE));
}

} // namespace HttpProtocolTestLocal
