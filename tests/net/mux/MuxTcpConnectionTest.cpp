/*
 * Drives a multiplexed TCP link against a real loopback socket in the same process and checks the
 * bytes on the wire, the link's state and what its listener hears. OpenLink builds the pair: the
 * link connects, the peer accepts and reads the open command, and Confirm plays the server's
 * answer. A test then writes raw packets from the peer and pumps the link with Update. The time
 * passed to Update is made up, so timers run out without waiting.
 */
#include "net/mux/MuxCrypto.h"
#include "net/mux/MuxTcpConnection.h"
#include "net/mux/MuxTestPeer.h"
#include "net/mux/SixBitText.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace MuxTcpConnectionTestLocal {

using namespace Ro3;
using namespace Ro3Test;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The length is given because the first byte is zero, which would otherwise end the string at
// once.
const std::string kMarker("\x00\xCA\xFE\xBA\xBE\x47\x11\x08\x15", 9);

// A link opened to the peer (not yet confirmed) with its open command read.
struct OpenLink {
    // One thread can play both ends because the peer already listens, so the kernel completes the
    // connect before Accept runs. ASSERT cannot be used in a constructor, so the result is kept
    // for the test.
    explicit OpenLink(bool encrypted = false)
    {
        link.SetListener(&listener);
        link.SetServer("127.0.0.1", peer.GetPort(), "7");
        link.Open(encrypted);
        accepted = peer.Accept();
        openCommand = peer.ReadThrough("\r\n\r\n");
    }
    // Confirms the open and waits for the link to take it.
    bool Confirm(uint64_t id = 77)
    {
        return peer.Write(ConfirmOpen(id)) && UpdateUntil(link, 1.0, [this] { return listener.opened == 1; });
    }

    // Members are destroyed in reverse order, so the link goes first, while the listener it points
    // to still exists.
    MuxTestPeer peer;
    RecordingMuxListener listener;
    MuxTcpConnection link;
    bool accepted = false;
    std::string openCommand;
};

TEST(MuxTcpConnection, OpensWithTheMarkerAndTheDirectCommand)
{
    OpenLink open;
    ASSERT_TRUE(open.accepted);
    EXPECT_EQ(MuxConnection::LinkOpening, open.link.GetState());
    ASSERT_GT(open.openCommand.size(), kMarker.size());
    EXPECT_EQ(kMarker, open.openCommand.substr(0, 9));
    const std::string text = open.openCommand.substr(9);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, std::regex("direct&7&([0-9]+) HTTP/1\\.1\r\n\r\n"))) << text;
    EXPECT_LE(std::stoull(match[1].str()), 2147483648ull);

    // The id has eight different bytes, so a wrong byte order would show: 0x0102030405060708 is
    // 72623859790382856 in the reconnect command. The 0 behind it counts the packets received; the
    // confirmation is not one of them.
    ASSERT_TRUE(open.Confirm(0x0102030405060708ull));
    EXPECT_EQ(MuxConnection::LinkOpen, open.link.GetState());
    EXPECT_EQ(0x0102030405060708ull, open.link.GetConnectionId());
    EXPECT_EQ(std::string("reconnect&72623859790382856&0 HTTP/1.1"), open.link.BuildReconnectCommand().substr(9));
}

TEST(MuxTcpConnection, TheEncryptedOpenCarriesTheWrappedKey)
{
    // The fixed key 1, 4, 7 and so on lets the test compute the same bytes itself. The source is
    // static and would outlive the test, so it is set back after the open.
    MuxCrypto::SetKeySource([](uint8_t* key, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            key[i] = static_cast<uint8_t>(3 * i + 1);
    });
    OpenLink open(true);
    MuxCrypto::SetKeySource(nullptr);
    ASSERT_TRUE(open.accepted);
    EXPECT_EQ(1, open.link.GetSessionKey()[0]);
    const std::string command = open.link.BuildOpenCommand(4242);
    std::vector<uint8_t> wrapped;
    ASSERT_TRUE(MuxCrypto::WrapSessionKey(open.link.GetSessionKey(), wrapped));
    EXPECT_EQ(kMarker + "cryptodirect&7&4242&*" + SixBitEncode(wrapped) + " HTTP/1.1\r\n\r\n", command);
    // 9 marker bytes, 21 for cryptodirect&7&4242&*, 171 for the key and 13 for the ending. At six
    // bits a character, 128 bytes need 1024 / 6, rounded up to 171.
    EXPECT_EQ(9u + 21u + 171u + 13u, command.size());
    EXPECT_EQ(0u, open.openCommand.find(kMarker + "cryptodirect&7&"));

    // Both directions use the session key, each with its own packet numbers.
    ASSERT_TRUE(open.Confirm());
    open.link.SendData(Bytes("first"));
    open.link.SendData(Bytes("second"));
    open.link.Update(1.0);
    std::vector<uint8_t> cipher;
    // Numbers start at 0, so the second packet has number 1. Its cipher begins at offset 14,
    // behind the first packet (3 bytes of header, 8 of cipher) and its own 3-byte header.
    ASSERT_TRUE(MuxCrypto::EncryptPayload(open.link.GetSessionKey(), 1, Bytes("second"), cipher));
    const std::vector<uint8_t> sent = open.peer.Read(3 + 8 + 3 + cipher.size());
    ASSERT_EQ(3 + 8 + 3 + cipher.size(), sent.size());
    EXPECT_EQ(std::vector<uint8_t>(cipher.begin(), cipher.end()),
              std::vector<uint8_t>(sent.begin() + 14, sent.end()));
    std::vector<uint8_t> down;
    // Number 0 although two packets have gone up: the receiving side counts separately, and the
    // confirmation used no number.
    ASSERT_TRUE(MuxCrypto::EncryptPayload(open.link.GetSessionKey(), 0, Bytes("1answer"), down));
    std::vector<uint8_t> packet = {0, static_cast<uint8_t>(down.size()), 0};
    packet.insert(packet.end(), down.begin(), down.end());
    ASSERT_TRUE(open.peer.Write(packet));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return !open.listener.received.empty(); }));
    EXPECT_EQ(Bytes("1answer"), open.listener.received[0]);
}

TEST(MuxTcpConnection, APacketSplitOverTwoReceivesIsHandedOverOnce)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    const std::vector<uint8_t> packet = DataPacket("1command=login&errorcode=0");
    // Two bytes end inside the 3-byte header, before the length is complete. The next write ends
    // seven bytes into the payload of 26, so the link must keep both kinds of fragment between
    // updates.
    ASSERT_TRUE(open.peer.Write(std::vector<uint8_t>(packet.begin(), packet.begin() + 2)));
    // The sleeps let the bytes cross loopback; otherwise an empty list could mean that nothing had
    // arrived yet.
    for (int i = 0; i < 20; ++i) {
        open.link.Update(1.0);
        poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(open.listener.received.empty());
    ASSERT_TRUE(open.peer.Write(std::vector<uint8_t>(packet.begin() + 2, packet.begin() + 10)));
    for (int i = 0; i < 20; ++i) {
        open.link.Update(1.0);
        poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(open.listener.received.empty());
    ASSERT_TRUE(open.peer.Write(std::vector<uint8_t>(packet.begin() + 10, packet.end())));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return !open.listener.received.empty(); }));
    for (int i = 0; i < 10; ++i)
        open.link.Update(1.0);
    ASSERT_EQ(1u, open.listener.received.size());
    EXPECT_EQ(Bytes("1command=login&errorcode=0"), open.listener.received[0]);
    EXPECT_EQ(1u, open.link.GetPacketsReceived());
}

TEST(MuxTcpConnection, TwoPacketsInOneReceiveAreHandedOverInOrder)
{
    OpenLink open;
    // One write carries the confirmation and both packets, so the link must go on parsing the
    // bytes behind the one that opens it.
    std::vector<uint8_t> both = ConfirmOpen(5);
    for (const char* payload : {"1first", "2second"}) {
        const std::vector<uint8_t> packet = DataPacket(payload);
        both.insert(both.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(open.peer.Write(both));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.listener.received.size() >= 2; }));
    EXPECT_EQ(1, open.listener.opened);
    ASSERT_EQ(2u, open.listener.received.size());
    EXPECT_EQ(Bytes("1first"), open.listener.received[0]);
    EXPECT_EQ(Bytes("2second"), open.listener.received[1]);
}

TEST(MuxTcpConnection, TenPacketsInAFrameAreAcknowledgedOnceWithTheirCount)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    std::vector<uint8_t> ten;
    for (int i = 0; i < 10; ++i) {
        const std::vector<uint8_t> packet = DataPacket("2n" + std::to_string(i));
        ten.insert(ten.end(), packet.begin(), packet.end());
    }
    ASSERT_TRUE(open.peer.Write(ten));
    ASSERT_TRUE(UpdateUntil(open.link, 2.0, [&] { return open.listener.received.size() == 10; }));
    // ReadFor waits out its 200 milliseconds, so a second acknowledgement would show up as extra
    // bytes.
    EXPECT_EQ(CountPacket(1, 10), open.peer.ReadFor(200));
    // Nothing new arrived, so the timer that runs out sends nothing more.
    open.link.Update(30.0);
    EXPECT_TRUE(open.peer.ReadFor(100).empty());
}

TEST(MuxTcpConnection, FewerPacketsAreAcknowledgedWhenTheTimerRunsOut)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    ASSERT_TRUE(open.peer.Write(DataPacket("2a")));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.listener.received.size() == 1; }));
    // The timer has run since time 1.0: 19.5 seconds are too few, 20.5 are enough.
    open.link.Update(20.5);
    EXPECT_TRUE(open.peer.ReadFor(100).empty());
    open.link.Update(21.5);
    EXPECT_EQ(CountPacket(1, 1), open.peer.ReadFor(200));
}

TEST(MuxTcpConnection, SentPacketsWaitForTheirAcknowledgement)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    open.link.SendData(Bytes("a"));
    open.link.SendData(Bytes("bb"));
    open.link.SendData(Bytes("ccc"));
    EXPECT_EQ(3u, open.link.GetSendQueueSize());
    // SendData has only queued the packets; Update writes them and moves them to the sent queue.
    open.link.Update(1.0);
    EXPECT_EQ(0u, open.link.GetSendQueueSize());
    EXPECT_EQ(3u, open.link.GetSentQueueSize());
    EXPECT_EQ(3u, open.link.GetPacketsSent());
    // Each packet is kind 0, a two-byte length with the low byte first, and the payload, so 4 + 5
    // + 6 bytes.
    EXPECT_EQ(Bytes(std::string("\0\1\0a\0\2\0bb\0\3\0ccc", 15)), open.peer.Read(15));
    // The count covers the first two packets together, so a and bb leave the sent queue and ccc
    // remains.
    ASSERT_TRUE(open.peer.Write(CountPacket(1, 2)));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.link.GetSentQueueSize() == 1; }));
    EXPECT_EQ(2u, open.link.GetLastAcknowledged());
}

TEST(MuxTcpConnection, AReconnectConfirmationSendsAgainOnlyWhatTheServerMissed)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    open.link.SendData(Bytes("a"));
    open.link.SendData(Bytes("bb"));
    open.link.Update(1.0);
    ASSERT_EQ(9u, open.peer.Read(9).size());

    // The server has both: nothing moves.
    ASSERT_TRUE(open.peer.Write(CountPacket(3, 2)));
    for (int i = 0; i < 20; ++i) {
        open.link.Update(1.0);
        poll(nullptr, 0, 1);
    }
    EXPECT_EQ(MuxConnection::LinkOpen, open.link.GetState());
    EXPECT_EQ(2u, open.link.GetSentQueueSize());
    EXPECT_EQ(0u, open.link.GetSendQueueSize());
    EXPECT_EQ(2u, open.link.GetPacketsSent());
    const std::vector<uint8_t> quiet = open.peer.ReadFor(50);
    EXPECT_TRUE(quiet.empty()) << quiet.size() << " " << (quiet.empty() ? 0 : int(quiet[0]));

    // The server missed the second: it goes again, the same bytes.
    ASSERT_TRUE(open.peer.Write(CountPacket(3, 1)));
    std::vector<uint8_t> again;
    // Reading inside the condition lets link and peer take turns on one thread. UpdateUntil may
    // call it again after the fifth byte; it then asks for 0 bytes and returns at once.
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] {
        const std::vector<uint8_t> bytes = open.peer.Read(5 - again.size(), 5);
        again.insert(again.end(), bytes.begin(), bytes.end());
        return again.size() >= 5;
    }));
    EXPECT_EQ(Bytes(std::string("\0\2\0bb", 5)), again);
    EXPECT_EQ(0u, open.link.GetSendQueueSize());
    EXPECT_EQ(2u, open.link.GetSentQueueSize());
    EXPECT_EQ(2u, open.link.GetPacketsSent());
}

TEST(MuxTcpConnection, TryAgainSendsTheReconnectCommand)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm(9));
    ASSERT_TRUE(open.peer.Write(DataPacket("2x")));
    // The single byte 7 makes the link send its id, 9, and its count of received packets, 1, on
    // the same connection.
    ASSERT_TRUE(open.peer.Write({7}));
    const std::string expected = kMarker + "reconnect&9&1 HTTP/1.1";
    std::string got;
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] {
        const std::vector<uint8_t> bytes = open.peer.Read(expected.size() - got.size(), 5);
        got.append(bytes.begin(), bytes.end());
        return got.size() >= expected.size();
    }));
    EXPECT_EQ(expected, got);
}

TEST(MuxTcpConnection, AnUnknownKindMakesTheLinkBadAndReportsItOnceAfterTwoSeconds)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    LogCapture log;
    ASSERT_TRUE(open.peer.Write({9, 0, 0}));
    ASSERT_TRUE(UpdateUntil(open.link, 10.0, [&] { return open.link.GetState() == MuxConnection::LinkBad; }));
    EXPECT_TRUE(log.Contains("MuxTcpConnection::MuxReply: unknown reply from mux (9)"));
    EXPECT_TRUE(log.Contains("Network Error 0, State: open"));
    // The link went bad at 10.0, so a wait of two seconds is still running at 11.0 and over at
    // 12.1.
    open.link.Update(11.0);
    EXPECT_EQ(0, open.listener.bad);
    open.link.Update(12.1);
    EXPECT_EQ(1, open.listener.bad);
    open.link.Update(20.0);
    open.link.Update(40.0);
    EXPECT_EQ(1, open.listener.bad);
    // Retry arms one more report, with a shorter wait: none at 40.3, the second at 40.6.
    open.link.Retry();
    open.link.Update(40.3);
    EXPECT_EQ(1, open.listener.bad);
    open.link.Update(40.6);
    EXPECT_EQ(2, open.listener.bad);
}

TEST(MuxTcpConnection, ARemoteCloseMakesTheLinkBad)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    LogCapture log(gLogNetwork);
    // The open command was read in full, so this ends the stream in order. Unread bytes could make
    // the kernel reset the connection instead.
    open.peer.CloseConnection();
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.link.GetState() == MuxConnection::LinkBad; }));
    EXPECT_TRUE(log.Contains("MuxTcpConnection::SocketReceive: socket closed by remote side"));
}

TEST(MuxTcpConnection, ARequestedCloseEndsWithTheServersConfirmation)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    open.link.Close();
    EXPECT_EQ(MuxConnection::LinkClosing, open.link.GetState());
    // Close writes the byte 4 itself, without an Update, and the link waits in LinkClosing for the
    // same byte back.
    EXPECT_EQ(std::vector<uint8_t>{4}, open.peer.Read(1));
    ASSERT_TRUE(open.peer.Write({4}));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.link.GetState() == MuxConnection::LinkClosed; }));
    EXPECT_EQ(1, open.listener.closed);
    EXPECT_EQ(0, open.listener.bad);
}

TEST(MuxTcpConnection, AnUnrequestedCloseIsABadConnection)
{
    OpenLink open;
    ASSERT_TRUE(open.Confirm());
    // Without a Close before it, the same byte also leads to LinkClosed, but the listener hears of
    // a bad connection.
    ASSERT_TRUE(open.peer.Write({4}));
    ASSERT_TRUE(UpdateUntil(open.link, 1.0, [&] { return open.link.GetState() == MuxConnection::LinkClosed; }));
    EXPECT_EQ(0, open.listener.closed);
    EXPECT_EQ(1, open.listener.bad);
}

TEST(MuxTcpConnection, AnUnreachableServerLeavesTheLinkClosed)
{
    int port = 0;
    {
        // A peer that is gone again leaves a port where nobody listens, so the connect is refused
        // and Open fails at once.
        MuxTestPeer gone;
        port = gone.GetPort();
    }
    LogCapture log;
    MuxTcpConnection link;
    link.SetServer("127.0.0.1", port, "1");
    link.Open(false);
    EXPECT_EQ(MuxConnection::LinkClosed, link.GetState());
    EXPECT_TRUE(log.Contains("MuxTcpConnection::SocketOpen: Error, could not connect to socket"));
}

// A value becomes three stars whatever its length, so pw and secret look alike. It ends at & or at
// a line break, which is shown as a dot. Names must match whole: bypass ends in pass but keeps its
// value.
TEST(MuxTcpConnection, PasswordsStayOutOfTheLog)
{
    EXPECT_EQ("command=login&nick=ann&password=***&x=1",
              MaskMuxText(reinterpret_cast<const uint8_t*>("command=login&nick=ann&password=pw&x=1"), 38));
    EXPECT_EQ("pass=***.command=a&bypass=keep",
              MaskMuxText(reinterpret_cast<const uint8_t*>("pass=secret\ncommand=a&bypass=keep"), 33));
}

} // namespace MuxTcpConnectionTestLocal
