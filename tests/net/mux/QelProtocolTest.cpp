/*
 * Checks how commands become payloads and how answers find their way back, without a socket.
 * QelSetup puts a protocol on a manager whose link is a FakeLink, which records what is sent and
 * takes its state from the test. Commands are queued into a batch, Flush sends the batch as one
 * payload, and OnServerData is called by hand with the server's bytes. Answers carry no batch
 * number, so their order alone ties them to the batches, and several tests guard that order. The
 * last tests take the packet and the batch on their own.
 */
#include "net/NetTestDoubles.h"
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxManager.h"
#include "net/mux/QelBatchRequest.h"
#include "net/mux/QelProtocol.h"
#include "net/mux/QelProtocolPacket.h"
#include "net/protocol/ProtocolCommand.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace QelProtocolTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// A link that records what it is asked to do; the test sets its state.
class FakeLink : public MuxConnection {
public:
    void SendData(const std::vector<uint8_t>& data) override { sent.emplace_back(data.begin(), data.end()); }
    void Retry() override { ++retries; }
    void Update(double /*time*/) override { ++updates; }
    using MuxConnection::SetServer;
    // Overriding one overload hides the others of the base class, which the using line above
    // brings back.
    void SetServer(const String& host, int32_t port, const String& index) override
    {
        server = std::string(host.GetText()) + ":" + std::to_string(port) + "/" + index.GetText();
    }
    void Open(bool encrypted) override
    {
        mEncrypted = encrypted;
        // Goes no further than LinkOpening; the test plays the server's confirmation with
        // SetState.
        mState = LinkOpening;
    }
    void Close() override
    {
        ++closes;
        mState = LinkClosing;
    }
    void Destroy() override { mState = LinkClosed; }
    void SetState(int32_t state) { mState = state; }

    std::vector<std::string> sent;
    std::string server;
    int retries = 0;
    int updates = 0;
    int closes = 0;
};

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A multiplexed protocol as the application's, on a manager whose links are fakes.
struct QelSetup {
    QelSetup()
    {
        // The manager owns the link it gets from the factory, and the setup keeps a plain pointer
        // to look into it. That pointer is null until the protocol is opened.
        manager.SetLinkFactories(
            [this] {
                auto made = std::make_unique<FakeLink>();
                link = made.get();
                return made;
            },
            nullptr);
        host.protocol.reset(new QelProtocol(&manager));
        protocol = static_cast<QelProtocol*>(host.protocol.get());
        protocol->SetServer("mux.local", 4000, 7);
    }
    // Drops the protocol while the ui and the manager still exist. Left to the members' own order,
    // the ui would go first, and commands still held by the protocol were made with its state.
    ~QelSetup() { host.protocol.reset(); }
    void OpenLink()
    {
        protocol->Open(1);
        link->SetState(MuxConnection::LinkOpen);
    }
    ProtocolCommand* Command(const char* word)
    {
        // Gives up ownership, so the caller has to pass the command on, as the tests do with
        // QueueCommand.
        return MakeCommand(word, ui.state).release();
    }
    int Seen(const std::string& type) const
    {
        return static_cast<int>(std::count_if(host.events.begin(), host.events.end(),
                                              [&](const SeenEvent& event) { return event.type == type; }));
    }

    MuxManager manager;
    FakeHost host;
    ModeWithState ui;
    QelProtocol* protocol = nullptr;
    FakeLink* link = nullptr;
};

TEST(QelProtocol, OpensTheManagersLinkWithBothPortsAndTheIndex)
{
    QelSetup setup;
    EXPECT_TRUE(setup.protocol->IsClosed());
    setup.protocol->Open(1);
    ASSERT_NE(nullptr, setup.link);
    EXPECT_EQ("mux.local:4000/7", setup.link->server);
    EXPECT_TRUE(setup.link->IsEncrypted());
    EXPECT_EQ(4000, setup.manager.GetHttpPort());
    EXPECT_TRUE(setup.protocol->IsOpening());
    // Changing the link's state is enough: the protocol's answers follow it without an update or a
    // report.
    setup.link->SetState(MuxConnection::LinkOpen);
    EXPECT_TRUE(setup.protocol->IsOpen());
    setup.link->SetState(MuxConnection::LinkBad);
    EXPECT_TRUE(setup.protocol->IsBadConnection());
    EXPECT_TRUE(setup.protocol->UsesNamedValues());
    EXPECT_TRUE(setup.protocol->IsBusy());

    // Once locked, the protocol ignores a new server, and the manager keeps the first name.
    setup.protocol->SetServerLocked(true);
    setup.protocol->SetServer("elsewhere", 80, 1);
    EXPECT_STREQ("mux.local", setup.manager.GetServerName().GetText());
}

TEST(QelProtocol, AFlushSendsTheCommandLinesAsOnePayload)
{
    QelSetup setup;
    setup.OpenLink();
    ProtocolCommand* first = setup.Command("login");
    first->AddParam("nick", std::wstring(L"ann&co"));
    setup.protocol->QueueCommand(first);
    setup.protocol->QueueCommand(setup.Command("getranking"));
    setup.protocol->Flush(setup.ui.state);
    ASSERT_EQ(1u, setup.link->sent.size());
    // An & inside a value is written as a backslash and its decimal code, 38, because a bare &
    // separates pairs. A line break separates the commands, and none follows the last.
    EXPECT_EQ("command=login&nick=ann\\38co\ncommand=getranking", setup.link->sent[0]);
    EXPECT_EQ(nullptr, setup.protocol->GetCurrentBatch());
    ASSERT_EQ(1, setup.protocol->GetSentCount());
    EXPECT_EQ(QelBatchRequest::Sent, setup.protocol->GetSentBatch(0)->GetState());
}

TEST(QelProtocol, AnAnswerGoesToTheOldestBatchAndEachCommandToItsOwner)
{
    QelSetup setup;
    setup.OpenLink();
    ProtocolCommand* login = setup.Command("login");
    ProtocolCommand* ranking = setup.Command("getranking");
    setup.protocol->QueueCommand(login);
    setup.protocol->QueueCommand(ranking);
    setup.protocol->Flush(setup.ui.state);
    // A second batch is now waiting too, so the answer below has two it could go to.
    ProtocolCommand* later = setup.Command("logout");
    setup.protocol->QueueCommand(later);
    setup.protocol->Flush(setup.ui.state);

    std::vector<std::wstring> nicks;
    // The value is read inside the callback, because the batch leaves the sent list once it is
    // answered.
    setup.ui.state->onAnswer = [&](ProtocolCommand* command) {
        std::wstring nick;
        command->GetValue("nickname", nick);
        nicks.push_back(nick);
    };
    // The leading 1 marks an answer, and the lines belong to the commands in the order they were
    // queued. The first line gives login the nickname ann; the second has no nickname, so the text
    // for getranking stays empty.
    setup.protocol->OnServerData(Bytes("1errorcode=0&nickname=ann\nerrorcode=7&errormessage=null"));
    ASSERT_EQ(2u, setup.ui.state->answered.size());
    EXPECT_EQ(login, setup.ui.state->answered[0]);
    EXPECT_EQ(ranking, setup.ui.state->answered[1]);
    EXPECT_EQ((std::vector<std::wstring>{L"ann", L""}), nicks);
    EXPECT_EQ(1, setup.Seen("Ro3.ProtocolResponseDoneEvent"));
    ASSERT_EQ(1, setup.protocol->GetSentCount());
    EXPECT_EQ(later, setup.protocol->GetSentBatch(0)->GetCommand(0));
}

TEST(QelProtocol, AnAnswerWithMoreLinesThanCommandsClosesTheLink)
{
    QelSetup setup;
    setup.OpenLink();
    setup.protocol->QueueCommand(setup.Command("a"));
    setup.protocol->QueueCommand(setup.Command("b"));
    setup.protocol->Flush(setup.ui.state);
    LogCapture log;
    // Three lines for two commands mean that lines and commands can no longer be paired. The whole
    // answer is refused, even the two lines that would fit, and neither command is answered.
    setup.protocol->OnServerData(Bytes("1errorcode=0\nerrorcode=0\nerrorcode=0"));
    EXPECT_TRUE(log.Contains("Got more response lines than commands sent"));
    EXPECT_TRUE(log.Contains("QelProtocol::OnServerData() batch response had errors, closing connection"));
    EXPECT_EQ(1, setup.link->closes);
    EXPECT_TRUE(setup.ui.state->answered.empty());
    EXPECT_EQ(0, setup.protocol->GetSentCount());
}

TEST(QelProtocol, AnAnswerWithoutAnOutstandingBatchIsOnlyLogged)
{
    QelSetup setup;
    setup.OpenLink();
    LogCapture log(gLogNetwork);
    setup.protocol->OnServerData(Bytes("1errorcode=0"));
    EXPECT_TRUE(log.Contains("QelProtocol::OnServerData() batch request cancelled"));
    // The first character is the type, logged by its code when unknown: the character 9 is 57.
    // Empty data has no type to read and leaves the link open as well.
    setup.protocol->OnServerData(Bytes("9x"));
    EXPECT_TRUE(log.Contains("QelProtocol::OnServerData() unknown responseType 57"));
    setup.protocol->OnServerData({});
    EXPECT_EQ(0, setup.link->closes);
}

TEST(QelProtocol, ACancelledBatchStillTakesItsAnswer)
{
    QelSetup setup;
    setup.OpenLink();
    setup.protocol->QueueCommand(setup.Command("first"));
    setup.protocol->Flush(setup.ui.state);
    ProtocolCommand* second = setup.Command("second");
    setup.protocol->QueueCommand(second);
    setup.protocol->Flush(setup.ui.state);
    // Cancel empties the slot of the oldest batch but keeps its place. The server will still
    // answer that batch, and without the empty slot its answer would go to the second one. The
    // first answer below uses up the slot, the next one reaches second.
    setup.protocol->Cancel();
    ASSERT_EQ(2, setup.protocol->GetSentCount());
    EXPECT_EQ(nullptr, setup.protocol->GetSentBatch(0));
    LogCapture log(gLogNetwork);
    setup.protocol->OnServerData(Bytes("1errorcode=0"));
    EXPECT_TRUE(log.Contains("batch request cancelled"));
    EXPECT_TRUE(setup.ui.state->answered.empty());
    setup.protocol->OnServerData(Bytes("1errorcode=0"));
    ASSERT_EQ(1u, setup.ui.state->answered.size());
    EXPECT_EQ(second, setup.ui.state->answered[0]);
}

TEST(QelProtocol, AFailureReportDropsEveryBatchAndRaisesTheBadConnectionEvent)
{
    QelSetup setup;
    setup.OpenLink();
    setup.protocol->QueueCommand(setup.Command("sent"));
    setup.protocol->Flush(setup.ui.state);
    setup.protocol->QueueCommand(setup.Command("waiting"));
    // Type 3 reports a failure. It drops the batch already sent and the command still waiting, yet
    // IsBadConnection stays false because that follows the link's state, which is still open.
    setup.protocol->OnServerData(Bytes("3"));
    EXPECT_EQ(1, setup.Seen("Ro3.QelBadConnectionEvent"));
    EXPECT_EQ(0, setup.protocol->GetSentCount());
    EXPECT_EQ(nullptr, setup.protocol->GetCurrentBatch());
    EXPECT_EQ(nullptr, setup.protocol->GetPendingBatch());
    EXPECT_FALSE(setup.protocol->IsBadConnection());
    // With nothing put aside, finishing asks the link to retry.
    setup.protocol->FinishBatch();
    EXPECT_EQ(1, setup.link->retries);
}

TEST(QelProtocol, LinkReportsBecomeEvents)
{
    QelSetup setup;
    setup.OpenLink();
    setup.protocol->OnOpened();
    setup.protocol->QueueCommand(setup.Command("x"));
    setup.protocol->Flush(setup.ui.state);
    // The sent batch is dropped, since its answer cannot come over a closed connection.
    setup.protocol->OnConnectionClosed();
    EXPECT_EQ(1, setup.Seen("Ro3.QelOpenedEvent"));
    EXPECT_EQ(1, setup.Seen("Ro3.QelConnectionClosedEvent"));
    EXPECT_EQ(0, setup.protocol->GetSentCount());
}

TEST(QelProtocol, APushedPacketRaisesItsPushEvent)
{
    QelSetup setup;
    setup.OpenLink();
    // Type 2 is a packet the server sends unasked, so no batch has to be waiting. Its command
    // value selects the event; a packet without a name=value pair is logged.
    setup.protocol->OnServerData(Bytes("2command=pushmessage&nick=mux&message=hi"));
    EXPECT_EQ(1, setup.Seen("PushEvents.PushEventMessageReceived"));
    LogCapture log;
    setup.protocol->OnServerData(Bytes("2command"));
    EXPECT_TRUE(log.Contains("expected name=value pair"));
}

TEST(QelProtocol, AKeepAliveGoesOutSixtySecondsAfterOpeningOrTheLastFlush)
{
    QelSetup setup;
    setup.protocol->Open(1);
    // Time that passes while the link is still opening does not count, though 150 seconds go by
    // here.
    setup.protocol->Update(50.0);
    setup.protocol->Update(200.0);
    EXPECT_TRUE(setup.link->sent.empty());
    setup.link->SetState(MuxConnection::LinkOpen);
    // The first update on the open link starts the timer at 300.0. At 360.0 exactly 60 seconds
    // have passed, which is not yet enough; 360.5 sends an empty payload.
    setup.protocol->Update(300.0);
    setup.protocol->Update(360.0);
    EXPECT_TRUE(setup.link->sent.empty());
    setup.protocol->Update(360.5);
    ASSERT_EQ(1u, setup.link->sent.size());
    EXPECT_EQ("", setup.link->sent[0]);
    setup.protocol->Update(400.0);
    setup.protocol->QueueCommand(setup.Command("x"));
    setup.protocol->Flush(setup.ui.state);
    ASSERT_EQ(2u, setup.link->sent.size());
    // The timer starts again with the first update after the flush, at 410.0. Counted from 400.0
    // the keep-alive would already go out at 469.0; so it comes at 470.5.
    setup.protocol->Update(410.0);
    setup.protocol->Update(469.0);
    EXPECT_EQ(2u, setup.link->sent.size());
    setup.protocol->Update(470.5);
    ASSERT_EQ(3u, setup.link->sent.size());
    EXPECT_EQ("", setup.link->sent[2]);
    EXPECT_GT(setup.link->updates, 0);
}

TEST(QelProtocol, ErrorTextsByCode)
{
    QelSetup setup;
    struct Case {
        int32_t code;
        std::wstring message;
        int32_t kind;
        std::wstring text;
        const char* key;
    };
    // A message from the server wins over the code, but an empty one and the word null count as
    // none. Then the code decides: 3 has its own text, 42 and -5 fall back to the network error
    // key with kind 2, and 150 gives kind 1 with neither text nor key.
    const Case cases[] = {
        {3, L"null", 1, L"ERROR_DB", ""},
        {1, L"", 1, L"ERROR_INVALID_VERSION", ""},
        {10, L"", 1, L"ERROR_SEASONOVER", ""},
        {42, L"", 2, L"", "message_network_error"},
        {-5, L"null", 2, L"", "message_network_error"},
        {150, L"", 1, L"", ""},
        {7, L"Log in first", 1, L"Log in first", ""},
        {150, L"Server says no", 1, L"Server says no", ""},
    };
    for (const Case& c : cases) {
        ProtocolCommand command(String("x"));
        command.SetErrorCode(c.code);
        command.SetErrorMessage(c.message);
        std::wstring text;
        String key;
        EXPECT_EQ(c.kind, setup.protocol->GetErrorText(&command, text, key)) << c.code;
        EXPECT_EQ(c.text, text) << c.code;
        EXPECT_STREQ(c.key, key.GetText()) << c.code;
    }
    std::wstring text;
    String key;
    EXPECT_EQ(0, setup.protocol->GetErrorText(nullptr, text, key));
    // Code 1 came up in the loop above and is remembered, although six other cases followed it.
    EXPECT_TRUE(setup.protocol->IsVersionInvalid());
    ProtocolCommand fatal(String("x"));
    // Code 2 lies between the fatal ones, so a plain range check would not do.
    for (int32_t code : {1, 3, 4}) {
        fatal.SetErrorCode(code);
        EXPECT_TRUE(setup.protocol->IsFatalError(&fatal)) << code;
    }
    fatal.SetErrorCode(2);
    EXPECT_FALSE(setup.protocol->IsFatalError(&fatal));
    EXPECT_TRUE(setup.protocol->IsKnownErrorCode(99));
    EXPECT_FALSE(setup.protocol->IsKnownErrorCode(100));
}

TEST(QelProtocolPacket, ReadsEscapedPairsAndRefusesAnythingElse)
{
    QelProtocolPacket packet;
    // A backslash and two digits stand for a character by its decimal code: 38 is & and 61 is =.
    // The value of msg thus becomes a&b=c. An empty value is allowed, and the two UTF-8 bytes C3
    // A9 become one character.
    ASSERT_TRUE(packet.Decode(Bytes("errorcode=0&msg=a\\38b\\61c&empty=&u=\xC3\xA9")));
    ASSERT_EQ(4, packet.GetValueCount());
    EXPECT_EQ(L"a&b=c", packet.GetValue("msg"));
    EXPECT_EQ(L"", packet.GetValue("empty"));
    EXPECT_EQ(L"\u00e9", packet.GetValue("u"));
    EXPECT_EQ(0, packet.GetNamedCount());
    std::vector<uint8_t> encoded;
    packet.Encode(encoded);
    EXPECT_EQ(Bytes("errorcode=0&msg=a\\38b\\61c&empty=&u=\xC3\xA9"), encoded);

    struct Case {
        std::string bytes;
        const char* log;
    };
    // The number in the message counts pairs from 0, so in a=1&b the second pair is #1. A second =
    // is refused like a missing one. C3 alone is cut short, and C0 80 is an overlong form that
    // UTF-8 forbids. Letters beyond ASCII are accepted in values but not in names.
    const Case cases[] = {
        {"a=1&b", "Could not decode response (command #1), expected name=value pair"},
        {"a=1=2", "Could not decode response (command #0), expected name=value pair"},
        {"a=\xC3", "Could not decode response, response not Utf8"},
        {"a=\xC0\x80", "Could not decode response, response not Utf8"},
        {"\xC3\xA9=1", "Could not decode name string (command #0)"},
        {"a=1&b=\\99", "Could not decode value string (command #1)"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(packet.Decode(Bytes(c.bytes))) << c.bytes;
        EXPECT_TRUE(log.Contains(c.log)) << c.bytes;
        // The packet is used again for each case, so a failed Decode must not leave pairs from an
        // earlier one.
        EXPECT_EQ(0, packet.GetValueCount());
    }
}

TEST(QelBatchRequest, AnswersMustMatchTheCommandsLineForLine)
{
    MuxManager manager;
    FakeHost host;
    // The manager is declared before the host, so it outlives the protocol that points to it.
    host.protocol.reset(new QelProtocol(&manager));
    struct Case {
        std::string answer;
        bool accepted;
        const char* log;
    };
    // Two commands need exactly two lines. A line break at the end opens a third, empty line and
    // is therefore one too many. One unreadable line spoils the whole answer.
    const Case cases[] = {
        {"errorcode=0\nerrorcode=1&errormessage=no", true, ""},
        {"errorcode=0", false, "Not all commands have been answered"},
        {"errorcode=0\nerrorcode=0\n", false, "Got more response lines than commands sent"},
        {"errorcode=0\nbroken", false, "expected name=value pair"},
    };
    for (const Case& c : cases) {
        QelBatchRequest batch;
        batch.Add(MakeCommand("a").release());
        batch.Add(MakeCommand("b").release());
        LogCapture log;
        EXPECT_EQ(c.accepted, batch.SetResponseData(Bytes(c.answer))) << c.answer;
        EXPECT_EQ(c.accepted ? QelBatchRequest::Answered : QelBatchRequest::BadAnswer, batch.GetState());
        if (!c.accepted) {
            EXPECT_TRUE(log.Contains(c.log)) << c.answer;
        }
    }
    QelBatchRequest sent;
    sent.Add(MakeCommand("a").release());
    std::vector<uint8_t> data;
    // Taking the request data closes the batch: the command added below is refused and the count
    // stays 1, so the batch cannot differ from what was sent.
    sent.GetRequestData(data);
    EXPECT_EQ(Bytes("command=a"), data);
    LogCapture log;
    sent.Add(MakeCommand("late").release());
    EXPECT_EQ(1, sent.GetCount());
    // No answer has been set, so the batch refuses to hand out responses and logs its state, 1.
    EXPECT_FALSE(sent.OnServerResponse());
    EXPECT_TRUE(log.Contains("QelBatchRequest::OnServerResponse() wrong state for server-response (1)"));
}

} // namespace QelProtocolTestLocal
