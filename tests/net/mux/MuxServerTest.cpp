/*
 * Runs the client's protocol and raw HTTP commands against the peer script tools/muxserver.py,
 * started anew by each test. MuxClient queues commands, flushes them and keeps calling Update
 * until a condition holds, while a hook copies what the answers contain before the commands are
 * deleted. The first tests cover login, ranking, pushes, the change from TCP to HTTP and streams
 * the peer sends oddly. The later ones go below the client and post single commands, to check who
 * may use a link, how many links there can be and how much the server keeps for them.
 */
#include "net/GameServerFixture.h"
#include "net/NetTestDoubles.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/RaceCommands.h"
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxManager.h"
#include "net/mux/QelProtocol.h"
#include "net/mux/SixBitText.h"
#include "net/records/PlayerInfo.h"
#include "net/records/RankInfo.h"
#include "support/LogCapture.h"
#include "support/PeerProcess.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <vector>

namespace MuxServerTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// The multiplexed protocol of a host talking to tools/muxserver.py.
struct MuxClient {
    MuxClient(int tcpPort, int httpPort)
    {
        // The host owns the protocol; the plain pointer is the same object under its own type, and
        // it is valid as long as the host holds it.
        host.protocol.reset(new QelProtocol(&manager));
        protocol = static_cast<QelProtocol*>(host.protocol.get());
        protocol->SetServer("127.0.0.1", tcpPort, httpPort, 1);
    }
    // Ends the protocol while the manager and the commands' owner still exist. Members are
    // destroyed in reverse order, so without this the owner in ui would go before the protocol
    // does.
    ~MuxClient() { host.protocol.reset(); }

    // The condition is looked at before each update, so one that already holds returns without
    // any. The deadline runs on the real clock, but the updates get the same time value again and
    // again; a test that needs the link's clock to move has to change it itself.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            protocol->Update(time);
            poll(nullptr, 0, 1);
        }
        return true;
    }
    bool Open(bool encrypted = true)
    {
        protocol->Open(encrypted ? 1 : 0);
        return RunUntil([this] { return protocol->IsOpen(); });
    }
    // True when every command came back to its owner.
    bool Send(const std::vector<ProtocolCommand*>& commands)
    {
        // Answers left from an earlier batch would count towards this one and end the wait too
        // soon.
        ui.state->answered.clear();
        for (ProtocolCommand* command : commands) {
            // The owner is where the answer is reported, so a command without this one would never
            // be counted.
            command->SetOwner(ui.state);
            protocol->QueueCommand(command);
        }
        protocol->Flush(ui.state);
        return RunUntil([&] { return ui.state->answered.size() == commands.size(); });
    }
    // Counts since the client was made; nothing here clears the events between batches.
    int Seen(const std::string& type) const
    {
        return static_cast<int>(std::count_if(host.events.begin(), host.events.end(),
                                              [&](const SeenEvent& event) { return event.type == type; }));
    }

    MuxManager manager;
    FakeHost host;
    ModeWithState ui;
    QelProtocol* protocol = nullptr;
    double time = 1.0;
};

CommandLogin* Login(const wchar_t* nick, const char* password)
{
    return new CommandLogin(nullptr, nick, password, false, "hash", "en", "gold", "inst", "HW", 3);
}

// What the answered commands held while their owner had them (the batch
// deletes each command once its owner has seen it).
struct Seen {
    // Starts as failed, so a login that was never answered cannot pass for a success.
    bool loginFailed = true;
    std::wstring nickname;
    std::wstring message;
    int32_t ownRank = 0;
    std::vector<std::wstring> rankedNicks;
    std::vector<int32_t> rankedPoints;
    int32_t errorCode = 0;
    int32_t errorKind = 0;
    std::wstring errorText;
};

void Record(MuxClient& client, Seen& seen)
{
    // The hook keeps references to both arguments. The record must stay alive until the hook is
    // replaced or cleared, or a later answer would be written to a dead object.
    client.ui.state->onAnswer = [&client, &seen](ProtocolCommand* command) {
        if (auto* login = dynamic_cast<CommandLogin*>(command)) {
            seen.loginFailed = login->IsFailed();
            seen.nickname = login->GetNickname();
            seen.message = login->GetMessage();
            // -1 tells a login answered without a rank from one that was not answered, which stays
            // 0.
            seen.ownRank = login->GetRank() != nullptr ? login->GetRank()->GetInteger(0) : -1;
            seen.errorCode = login->GetErrorCode();
            String key;
            // Asked after a successful login too; the return value is the kind of error, and the
            // text goes to the second argument.
            seen.errorKind = client.protocol->GetErrorText(login, seen.errorText, key);
        } else if (auto* ranking = dynamic_cast<CommandGetRanking*>(command)) {
            for (int32_t i = 0; i < ranking->GetRanks().GetQuantity(); ++i) {
                seen.rankedNicks.push_back(ranking->GetRanks()[i]->GetPlayerInfo()->GetNick());
                seen.rankedPoints.push_back(ranking->GetRanks()[i]->GetInteger(1));
            }
        }
    };
}

// A login and a ranking over the link, checked against the peer's accounts.
void LoginAndRanking(MuxClient& client)
{
    Seen seen;
    Record(client, seen);
    // Both commands travel in one batch, which is why a single done event is expected below. That
    // event is counted from the start of the client, so this has to be the first batch it sends.
    ASSERT_TRUE(client.Send({Login(L"skier", "secret"), new CommandGetRanking(nullptr, 10, 9, true, L"skier")}));
    EXPECT_FALSE(seen.loginFailed);
    EXPECT_EQ(L"skier", seen.nickname);
    EXPECT_EQ(L"welcome skier", seen.message);
    EXPECT_EQ(2, seen.ownRank);
    EXPECT_EQ((std::vector<std::wstring>{L"rival", L"skier"}), seen.rankedNicks);
    EXPECT_EQ((std::vector<int32_t>{300, 120}), seen.rankedPoints);
    EXPECT_EQ(1, client.Seen("Ro3.ProtocolResponseDoneEvent"));
    // The record ends with this function, so the hook must not outlive it.
    client.ui.state->onAnswer = nullptr;
}

TEST(MuxServer, ALoginAndARankingRunOverTheEncryptedTcpLink)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(MuxManager::TcpOpen, client.manager.GetState());
    EXPECT_EQ(1, client.Seen("Ro3.QelOpenedEvent"));
    LoginAndRanking(client);

    // The hook is replaced while the client stays open, so one link carries good and bad logins
    // one after the other.
    Seen wrong;
    Record(client, wrong);
    ASSERT_TRUE(client.Send({Login(L"skier", "guess")}));
    EXPECT_TRUE(wrong.loginFailed);
    EXPECT_EQ(2, wrong.errorCode);
    EXPECT_EQ(1, wrong.errorKind);
    // Here the text is a message in words, while the unknown player below gives the name of an
    // error.
    EXPECT_EQ(L"wrong password", wrong.errorText);
    Seen unknown;
    Record(client, unknown);
    ASSERT_TRUE(client.Send({Login(L"nobody", "x")}));
    EXPECT_EQ(8, unknown.errorCode);
    EXPECT_EQ(L"ERROR_PLAYERNOTFOUND", unknown.errorText);
    client.ui.state->onAnswer = nullptr;

    const std::string log = peer.ReadRequestLog();
    // The index is the last number MuxClient passes to SetServer, seen here from the server's
    // side.
    EXPECT_NE(std::string::npos, log.find("open cryptodirect index 1"));
    EXPECT_NE(std::string::npos, log.find("\"password\": \"***\""));
    // The log shows the password field masked, and the password of the successful login must not
    // turn up anywhere else in it.
    EXPECT_EQ(std::string::npos, log.find("secret"));
}

TEST(MuxServer, PushesAndFailureReportsReachTheApplication)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    ASSERT_TRUE(client.Open(false));
    ASSERT_TRUE(client.Send({new ProtocolCommand(nullptr, String("push"))}));
    // The answer to the command and the push are separate, so the push may still be on its way
    // when Send returns.
    ASSERT_TRUE(client.RunUntil([&] { return client.Seen("PushEvents.PushEventMessageReceived") == 1; }));
    // Queued by hand and not through Send, which would wait for an answer; this command ends in a
    // bad connection.
    client.protocol->QueueCommand(new ProtocolCommand(client.ui.state, String("fail")));
    client.protocol->Flush(client.ui.state);
    ASSERT_TRUE(client.RunUntil([&] { return client.Seen("Ro3.QelBadConnectionEvent") == 1; }));
    // The command that was under way must not stay behind as sent once the connection is bad.
    EXPECT_EQ(0, client.protocol->GetSentCount());
}

TEST(MuxServer, TheHttpLinkTakesOverWhenTcpCannotConnect)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    // Nothing is expected to listen on the first port, so TCP fails and the manager turns to HTTP.
    // The server's log then names the other kind of open.
    MuxClient client(PeerProcess::FreePort(), peer.GetPort());
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(MuxManager::HttpOpen, client.manager.GetState());
    LoginAndRanking(client);
    EXPECT_NE(std::string::npos, peer.ReadRequestLog().find("open cryptoopen index 1"));
}

TEST(MuxServer, AnswersDrippedAByteAtATimeArriveWhole)
{
    PeerProcess peer;
    // Packets now arrive in pieces over many updates, and the same login and ranking must come out
    // as with whole ones.
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {"--mode", "drip"})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    ASSERT_TRUE(client.Open());
    LoginAndRanking(client);
}

TEST(MuxServer, AFloodOfPingsDoesNotHoldTheFrame)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {"--mode", "flood"})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    ASSERT_TRUE(client.Open());
    // Each update returns after a bounded read, however much is waiting.
    for (int i = 0; i < 20; ++i)
        client.protocol->Update(2.0);
    // Getting here is half the result: an update that read until nothing was waiting might never
    // return under such a flood.
    EXPECT_TRUE(client.protocol->IsOpen());
}

TEST(MuxServer, AnAnnouncedPacketThatNeverCompletesDeliversNothing)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {"--mode", "oversized"})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    // Set up before the open, so no packet can be logged before the capture starts.
    LogCapture log;
    ASSERT_TRUE(client.Open());
    // The pauses add up to 100 ms or more, time for the peer's bytes to come in and be read.
    for (int i = 0; i < 50; ++i) {
        client.protocol->Update(2.0);
        poll(nullptr, 0, 2);
    }
    // The packet is still incomplete, which is no error: the link stays open and goes on waiting.
    EXPECT_TRUE(client.protocol->IsOpen());
    EXPECT_FALSE(log.Contains("MuxTcpConnection::MuxReply: data"));
}

TEST(MuxServer, AnUnknownPacketKindEndsInABadConnection)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {"--mode", "garbage"})) << peer.GetError();
    MuxClient client(peer.GetPort(), peer.GetPort());
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(client.RunUntil([&] { return client.protocol->IsBadConnection(); }));
    // RunUntil does not move the clock, so it is set ahead by hand before the wait for the event.
    client.time = 5.0;
    ASSERT_TRUE(client.RunUntil([&] { return client.Seen("Ro3.QelBadConnectionEvent") == 1; }));
}

// One command of the HTTP link, as a POST of its own that closes after the
// answer; the whole answer (head and body) comes back. A source address of the
// loopback net (127.0.0.2, ...) makes the server see another client.
std::string MuxCommand(int port, const std::string& body, const char* source = nullptr)
{
    // The length is taken from the body, so even an empty or malformed command arrives as a proper
    // HTTP request, and an error in the answer is about the command.
    return SendRaw(port, "POST /mux HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body, source);
}

std::string MuxAnswer(int port, const std::string& body, const char* source = nullptr)
{
    return AnswerBody(MuxCommand(port, body, source));
}

// The id of a newly opened HTTP link ("open" + id + line feed), empty when
// the open was refused.
std::string OpenHttpLink(int port, const char* source = nullptr)
{
    const std::string answer = MuxAnswer(port, "open&1&5", source);
    // Six is the least a good answer can have: the word, one character of id and the line feed.
    // From "openab12\n", 9 characters, the id is the 9 - 5 = 4 characters from position 4, "ab12".
    if (answer.size() < 6 || answer.compare(0, 4, "open") != 0 || answer.back() != '\n')
        return std::string();
    return answer.substr(4, answer.size() - 5);
}

// A text shorter than the start compares as different, so it needs no length check first.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

TEST(MuxServer, OnlyTheOpenerOfAnHttpLinkCanReadOrCloseIt)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    const int port = peer.GetPort();
    const std::string victim = OpenHttpLink(port);
    ASSERT_FALSE(victim.empty());
    // A line that is no request still gets its answer line, waiting for the victim.
    ASSERT_EQ("ok", MuxAnswer(port, "send&" + victim + "&0&hello"));
    const std::string own = OpenHttpLink(port);
    ASSERT_FALSE(own.empty());
    EXPECT_NE(victim, own);
    EXPECT_GE(own.size(), 16u) << "an id short enough to guess: " << own;
    // Every id that differs from one's own in its last character only.
    const std::string digits = "0123456789abcdef";
    // Sixteen digits less one's own leave fifteen neighbours. If ids were handed out by counting,
    // the link opened just before would be among them.
    for (char last : digits) {
        std::string guess = own;
        guess.back() = last;
        if (guess == own)
            continue;
        // A wrong id gets the same answer as a link that is gone, so the answer does not tell
        // which of the two it is.
        EXPECT_EQ("close", MuxAnswer(port, "receive&" + guess + "&0&1&1")) << guess;
        EXPECT_EQ("close", MuxAnswer(port, "close&" + guess)) << guess;
    }
    // The line sent before the guesses is still there to be fetched, so none of them read it or
    // closed the link.
    const std::string waiting = MuxAnswer(port, "receive&" + victim + "&0&1&2");
    EXPECT_TRUE(StartsWith(waiting, "data")) << waiting;
    EXPECT_NE(std::string::npos, waiting.find("1errorcode=5")) << "the victim's answer was taken: " << waiting;
    EXPECT_EQ("close", MuxAnswer(port, "close&" + victim));
    // Closing answers "close" whether or not it found the link, so only a further command shows
    // that the link is gone.
    EXPECT_EQ("close", MuxAnswer(port, "receive&" + victim + "&1&1&3")) << "a closed link is gone";
}

TEST(MuxServer, HttpLinksAreCappedAndForgottenWhenIdle)
{
    PeerProcess peer;
    // Limits this small let the test fill the server with three links and outlast the idle time
    // within seconds.
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {"--max-links", "3", "--idle-seconds", "1.5"}))
        << peer.GetError();
    const int port = peer.GetPort();
    std::vector<std::string> links;
    for (int i = 0; i < 3; ++i)
        links.push_back(OpenHttpLink(port));
    for (const std::string& link : links)
        ASSERT_FALSE(link.empty());
    // A fourth link takes the place of the one unused longest.
    const std::string fourth = OpenHttpLink(port);
    ASSERT_FALSE(fourth.empty()) << "a fourth link is refused while the others are idle";
    EXPECT_EQ("close", MuxAnswer(port, "close&" + links[0])) << "the link unused longest is still open";
    // Being used moves this link behind the others in the order in which links have to make room.
    EXPECT_EQ("ok", MuxAnswer(port, "send&" + links[1] + "&0&hello")) << "a link used since stays";
    EXPECT_EQ("close", MuxAnswer(port, "close&" + links[2]));
    // The close has left two links, links[1] and the fourth, so this one is the third and pushes
    // nobody out.
    const std::string again = OpenHttpLink(port);
    ASSERT_FALSE(again.empty()) << "a closed link makes room";
    // links[1] stays in use (each empty receive waits half a second, four
    // of them longer than the idle time); the other two fall idle and are
    // forgotten.
    for (int round = 0; round < 4; ++round)
        ASSERT_TRUE(StartsWith(MuxAnswer(port, "receive&" + links[1] + "&0&1&" + std::to_string(round)), "data"));
    // Four receives of half a second make 2 s, more than the 1.5 s a link may idle. This link and
    // the next were not used in that time, while links[1] never rested for longer than half a
    // second.
    EXPECT_EQ("close", MuxAnswer(port, "receive&" + fourth + "&0&1&1"));
    EXPECT_EQ("close", MuxAnswer(port, "receive&" + again + "&0&1&1"));
    EXPECT_TRUE(StartsWith(MuxAnswer(port, "receive&" + links[1] + "&0&1&99"), "data")) << "a link in use stays";
}

TEST(MuxServer, MalformedHttpCommandsGetAnErrorAndTheServerGoesOn)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    const int port = peer.GetPort();
    const std::string link = OpenHttpLink(port);
    ASSERT_FALSE(link.empty());
    // Among them are missing and surplus fields, a key without its star or too short, words where
    // a number belongs, a character that is no 6-bit text, a negative number, no command at all
    // and one the server does not know.
    const std::string bad[] = {
        "open",
        "open&1",
        "open&1&5&6",
        "cryptoopen&1&5",
        "cryptoopen&1&5&*0",
        "cryptoopen&1&5&nostar",
        "send",
        "send&" + link,
        "send&" + link + "&x&abc",
        "send&" + link + "&0&*!",
        "sr&" + link + "&0&0&1",
        "sr&" + link + "&0&0&1&-1&abc",
        "receive&" + link,
        "receive&" + link + "&zero&1&1",
        "close",
        "close&" + link + "&more",
        "",
        "hello&1",
    };
    // 400 sets a command that cannot be read apart from a readable one for a link that is gone,
    // which gets "close".
    for (const std::string& body : bad)
        EXPECT_EQ(400, AnswerStatus(MuxCommand(port, body))) << body;
    // Uses number 0, which one of the bad sends carried as well, and is still accepted.
    EXPECT_EQ("ok", MuxAnswer(port, "send&" + link + "&0&hello")) << "the link outlived the bad commands";
    EXPECT_FALSE(OpenHttpLink(port).empty());
}

TEST(MuxServer, OneClientsHttpLinksLeaveRoomForAnother)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    const int port = peer.GetPort();
    // One client opens links until it is refused.
    int opened = 0;
    // The limit of 70 keeps the loop finite if the server never refuses. It also lies above the 64
    // links the server holds in all, so a client stopped only by the total would fail the check
    // below.
    while (opened < 70 && !OpenHttpLink(port, "127.0.0.2").empty())
        ++opened;
    EXPECT_LT(opened, 16) << "links one client holds";
    // This open comes from the default address, so the server sees a different client from the one
    // just refused.
    EXPECT_FALSE(OpenHttpLink(port).empty()) << "a second game is refused a link";
    EXPECT_NE(std::string::npos, peer.ReadRequestLog().find("links of one client open"));
}

// When many clients hold all links between them, one each, the game still
// opens its link and logs in over it: the link unused longest makes room,
// whoever holds it, and the links used since stay.
TEST(MuxServer, ClientsHoldingALinkEachLeaveRoomForTheGame)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    const int port = peer.GetPort();
    // 64 clients (127.0.1.1 to 127.0.1.64) with one link each take all 64.
    std::vector<std::string> sources, held;
    // A client is known by its address, so 64 addresses with one link each stay within what one
    // client may hold and fill only the total.
    for (int client = 1; client <= 64; ++client)
        sources.push_back("127.0.1." + std::to_string(client));
    for (const std::string& source : sources) {
        held.push_back(OpenHttpLink(port, source.c_str()));
        ASSERT_FALSE(held.back().empty()) << source;
    }
    // The first client has used its link since: it is no longer the one
    // unused longest.
    EXPECT_EQ("ok", MuxAnswer(port, "send&" + held[0] + "&0&hello", sources[0].c_str()));
    // The game over HTTP (no TCP port to reach), as a player's behind a proxy.
    MuxClient game(PeerProcess::FreePort(), port);
    ASSERT_TRUE(game.Open());
    EXPECT_EQ(MuxManager::HttpOpen, game.manager.GetState());
    LoginAndRanking(game);
    // held[0] was used after all 64 were open, which left held[1] as the one unused longest; the
    // game's link took its place.
    EXPECT_EQ("close", MuxAnswer(port, "send&" + held[1] + "&0&hello", sources[1].c_str()))
        << "the link unused longest stays";
    // Number 1, because this link has already sent its number 0. The link below has sent nothing
    // yet and begins at 0.
    EXPECT_EQ("ok", MuxAnswer(port, "send&" + held[0] + "&1&hello", sources[0].c_str())) << "a link used lately";
    EXPECT_EQ("ok", MuxAnswer(port, "send&" + held[63] + "&0&hello", sources[63].c_str())) << "the newest link";
}

// A send command whose payload is the lines, in 6-bit text.
std::string SendLines(const std::string& link, int number, const std::string& lines)
{
    // The star marks the payload as 6-bit text. Line feeds could not travel plain, as only letters
    // and digits do.
    return "send&" + link + "&" + std::to_string(number) + "&*" +
           SixBitEncode(reinterpret_cast<const uint8_t*>(lines.data()), lines.size());
}

TEST(MuxServer, AClientThatSendsWithoutReceivingHoldsBoundedMemory)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.StartToolServer("muxserver.py", {})) << peer.GetError();
    const int port = peer.GetPort();
    const std::string link = OpenHttpLink(port);
    ASSERT_FALSE(link.empty());
    // VmHWM is the highest memory use so far and never falls, so the difference taken later also
    // shows memory that was freed in between.
    const long before = peer.ReadMemoryKib("VmHWM");
    ASSERT_LT(0, before);
    // Batches of hundreds of thousands of empty lines, each of which would
    // be answered with an error line.
    for (int number = 0; number < 3; ++number) {
        const std::string answer = MuxAnswer(port, SendLines(link, number, std::string(700000, '\n')));
        // The server may take the batch or drop the link; both keep its memory bounded, so either
        // answer will do.
        EXPECT_TRUE(answer == "ok" || answer == "close") << answer.substr(0, 64);
    }
    // 64 << 10 is 65536 KiB, which is 64 MiB.
    EXPECT_LT(peer.ReadMemoryKib("VmHWM") - before, 64L << 10) << "KiB the server grew by";

    // Batches it may answer, never fetched: past the backlog's bound the
    // link is dropped, and its client is told so.
    const std::string fresh = OpenHttpLink(port);
    ASSERT_FALSE(fresh.empty());
    std::string logins;
    // The line feed goes in front of each login but the first, so 60 logins make exactly 60 lines
    // and no empty one at the end.
    for (int i = 0; i < 60; ++i)
        logins += std::string(i == 0 ? "" : "\n") + "command=login&nick=skier&password=secret";
    std::string answer;
    int sent = 0;
    // Nothing is received in between, so the answers pile up until the server drops the link. The
    // limit of 400 batches ends the loop if that never happens, and the check below then fails
    // with the last answer.
    for (; sent < 400 && answer != "close"; ++sent)
        answer = MuxAnswer(port, SendLines(fresh, sent, logins));
    EXPECT_EQ("close", answer) << "after " << sent << " batches never fetched";
    EXPECT_EQ("close", MuxAnswer(port, "receive&" + fresh + "&0&1&1")) << "the dropped link is gone";
    // The log gives the backlog as the reason, so the link was not dropped for something else such
    // as being idle.
    EXPECT_NE(std::string::npos, peer.ReadRequestLog().find("bytes unread"));
    // Dropping one link must leave the server able to open others.
    EXPECT_FALSE(OpenHttpLink(port).empty());
}

} // namespace MuxServerTestLocal
