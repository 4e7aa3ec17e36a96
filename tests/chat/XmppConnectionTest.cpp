/*
 * Runs the chat link's client side against a loopback peer over a real socket, with the test
 * handing out frame time by hand through Update. A frame on this link is a 4-byte count, high byte
 * first, followed by that many bytes of UTF-8 text. The cases cover how the byte stream is cut
 * back into messages, what an unusable count does, what happens to data left over when a
 * connection ends, and how often a failed connect is tried again. Nothing moves between the two
 * ends unless the polling loop steps them, so each wait pumps the connection and, where needed,
 * the peer.
 */
#include "chat/XmppConnection.h"

#include "chat/ChatTestSupport.h"
#include "chat/XmppLinkListener.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace XmppConnectionTestLocal {

using Ro3::XmppConnection;
using Ro3ChatTest::LoopbackPeer;
using Ro3ChatTest::PollUntil;

// Keeps the messages in the order of delivery, so a test can check both content and order. A
// failed connection attempt counts as a close too, which the retry test relies on.
class RecordingListener : public Ro3::XmppLinkListener {
public:
    void OnLinkMessage(const std::wstring& text) override { messages.push_back(text); }
    void OnLinkClosed() override { ++closes; }
    std::vector<std::wstring> messages;
    int closes = 0;
};

// The connection holds a pointer to the listener, so the listener is declared first: members are
// destroyed in reverse order and the connection goes before what it points to.
struct Link {
    LoopbackPeer peer;
    RecordingListener listener;
    XmppConnection connection{&listener};

    void Step() { connection.Update(0.016); }
    // Connects and has the peer accept.
    bool Open()
    {
        connection.Connect();
        // The connect finishes over several updates, and the peer must accept in the same loop.
        // Waiting for both ends keeps a test from sending while one of them is still opening.
        return PollUntil([&] { Step(); peer.TryAccept(); },
                         [&] { return peer.IsConnected() && connection.GetState() == XmppConnection::STATE_CONNECTED; });
    }
    bool WaitMessages(size_t count)
    {
        // More messages than asked for also satisfy this, so a test that cares about the exact
        // number checks the size itself.
        return PollUntil([&] { Step(); }, [&] { return listener.messages.size() >= count; });
    }
};

TEST(XmppConnectionTest, TwoFramesInOneReadAreBothDeliveredInOrderInOneUpdate)
{
    Link link;
    ASSERT_TRUE(link.peer.IsBound());
    ASSERT_TRUE(link.Open());
    // One write carries both frames, and the wait asks for a single message. A connection that
    // delivered one frame per update would stop here with one message and fail the size check.
    link.peer.SendRaw(LoopbackPeer::Frame("version 1") + LoopbackPeer::Frame("userLoggedOut"));
    ASSERT_TRUE(link.WaitMessages(1));
    // Both arrived together, so the update that saw the first saw the second.
    ASSERT_EQ(link.listener.messages.size(), 2u);
    EXPECT_EQ(link.listener.messages[0], L"version 1");
    EXPECT_EQ(link.listener.messages[1], L"userLoggedOut");
}

TEST(XmppConnectionTest, FramesArrivingInPiecesAreAssembled)
{
    // Each case splits the same stream at other places: one byte a read, and
    // the 4-byte count cut in two.
    const std::string stream = LoopbackPeer::Frame("message 5 alice 5 hello") + LoopbackPeer::Frame("version 2");
    // The first frame is 4 + 23 = 27 bytes long, so {3, 27} cuts one byte before the end of the
    // count and then exactly between the two frames.
    const std::vector<std::vector<size_t>> cutTables = {{2}, {1, 2, 3, 4, 5, 6}, {3, 27}};
    for (const std::vector<size_t>& cuts : cutTables) {
        SCOPED_TRACE(cuts.size());
        Link link;
        ASSERT_TRUE(link.Open());
        size_t from = 0;
        std::vector<size_t> points = cuts;
        // The end of the stream is the last cut, so the loop also sends the remaining tail.
        points.push_back(stream.size());
        for (size_t point : points) {
            link.peer.SendRaw(stream.substr(from, point - from));
            from = point;
            // Let the piece arrive and be read on its own before the next.
            PollUntil([&] { link.Step(); }, [&] { return link.connection.GetBufferedBytes() > 0 || !link.listener.messages.empty(); });
            // At this point from is the number of bytes sent so far. Below 4 the count itself is
            // incomplete, so not even an empty message may come out.
            if (from < 4) {
                EXPECT_TRUE(link.listener.messages.empty());
            }
        }
        ASSERT_TRUE(link.WaitMessages(2));
        EXPECT_EQ(link.listener.messages[0], L"message 5 alice 5 hello");
        EXPECT_EQ(link.listener.messages[1], L"version 2");
        EXPECT_EQ(link.connection.GetBufferedBytes(), 0u);
    }
}

TEST(XmppConnectionTest, DripFedFrameIsDeliveredOnlyWithItsLastByte)
{
    Link link;
    ASSERT_TRUE(link.Open());
    const std::string frame = LoopbackPeer::Frame("entryRemoved 3 bob");
    // Stops one byte short: the frame is 4 + 18 = 22 bytes, 21 go out in the loop and the last one
    // after it.
    for (size_t i = 0; i + 1 < frame.size(); ++i) {
        link.peer.SendRaw(frame.substr(i, 1));
        // The buffer must have grown to i + 1 bytes first, otherwise the check for no message
        // could pass merely because the byte had not arrived.
        PollUntil([&] { link.Step(); }, [&] { return link.connection.GetBufferedBytes() == i + 1; });
        EXPECT_TRUE(link.listener.messages.empty()) << "after byte " << i;
    }
    link.peer.SendRaw(frame.substr(frame.size() - 1));
    ASSERT_TRUE(link.WaitMessages(1));
    EXPECT_EQ(link.listener.messages[0], L"entryRemoved 3 bob");
}

TEST(XmppConnectionTest, OutgoingCountIsTheUtf8ByteCount)
{
    Link link;
    ASSERT_TRUE(link.Open());
    link.connection.Send(L"sendMessage 1 x 4 gr\u00fc\u00df");
    link.Step();
    std::string text;
    ASSERT_TRUE(PollUntil([&] { link.Step(); link.peer.ReadAvailable(); }, [&] { return link.peer.TakeFrame(text); }));
    EXPECT_EQ(text, "sendMessage 1 x 4 gr\xc3\xbc\xc3\x9f");
    // The text has 22 characters but 24 bytes: 20 of ASCII and two each for the umlaut and the
    // sharp s. The 4 inside the text still counts characters.
    EXPECT_EQ(text.size(), 24u);
}

TEST(XmppConnectionTest, CharactersBeyondSixteenBitsKeepTheUtf16CountsInStep)
{
    LogCapture log(Ro3::gLogXmpp);
    Link link;
    ASSERT_TRUE(link.Open());
    // U+1F600 counts two UTF-16 units in the sender's count; a broken byte is one '?'.
    link.peer.SendFrame("message 4 a\xf0\x9f\x98\x80" "b 2 hi");
    link.peer.SendFrame("message 1 \xff 2 ok");
    ASSERT_TRUE(link.WaitMessages(2));
    // The one character becomes two '?', one per UTF-16 unit. The field is still 4 long, so a
    // parser that skips 4 characters lands right before "2 hi".
    EXPECT_EQ(link.listener.messages[0], L"message 4 a??b 2 hi");
    EXPECT_EQ(link.listener.messages[1], L"message 1 ? 2 ok");
    EXPECT_EQ(log.Count("error during UTF16 conversion"), 1);
}

TEST(XmppConnectionTest, MessagesBeforeTheConnectionAreDropped)
{
    Link link;
    link.connection.Send(L"getVersion");
    // Send does not save the message for later, so the first frame the peer gets after connecting
    // is the one sent then.
    EXPECT_EQ(link.connection.GetQueuedFrames(), 0u);
    ASSERT_TRUE(link.Open());
    link.connection.Send(L"logoutUser");
    std::string text;
    ASSERT_TRUE(PollUntil([&] { link.Step(); link.peer.ReadAvailable(); }, [&] { return link.peer.TakeFrame(text); }));
    EXPECT_EQ(text, "logoutUser");
    link.peer.ReadAvailable();
    EXPECT_FALSE(link.peer.TakeFrame(text));
}

TEST(XmppConnectionTest, BrokenCountsCloseTheLinkAndDiscardTheBuffer)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The length 4 is given because a string built from the bare literal would end at its first
    // zero byte. The counts are 0xFFFFFFF0, which is -16 as a signed number, and 0x00100001, which
    // is 1048577, one more than a MiB.
    const std::vector<Case> cases = {
        {"negative", std::string("\xff\xff\xff\xf0", 4) + "abc"},
        {"above one MiB", std::string("\x00\x10\x00\x01", 4) + "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Link link;
        ASSERT_TRUE(link.Open());
        link.peer.SendRaw(c.bytes);
        ASSERT_TRUE(PollUntil([&] { link.Step(); }, [&] { return link.listener.closes > 0; }));
        EXPECT_EQ(link.connection.GetState(), XmppConnection::STATE_DISCONNECTED);
        // The "abc" behind the count is dropped as well, since without a usable count nobody can
        // tell where the next frame begins.
        EXPECT_EQ(link.connection.GetBufferedBytes(), 0u);
        EXPECT_TRUE(log.Contains("invalid command length received"));
        EXPECT_TRUE(link.listener.messages.empty());
    }
}

TEST(XmppConnectionTest, ZeroCountGivesAnEmptyMessageAndTheStreamGoesOn)
{
    LogCapture log;
    Link link;
    ASSERT_TRUE(link.Open());
    // Four zero bytes are a complete frame with no text. It is logged like a broken count, but the
    // next frame's start is still known, so the link stays up.
    link.peer.SendRaw(std::string(4, '\0') + LoopbackPeer::Frame("version 1"));
    ASSERT_TRUE(link.WaitMessages(2));
    EXPECT_EQ(link.listener.messages[0], L"");
    EXPECT_EQ(link.listener.messages[1], L"version 1");
    EXPECT_TRUE(log.Contains("invalid command length received"));
    EXPECT_EQ(link.connection.GetState(), XmppConnection::STATE_CONNECTED);
}

TEST(XmppConnectionTest, AHalfFrameOfAnEndedConnectionIsNotReadOnTheNext)
{
    Link link;
    ASSERT_TRUE(link.Open());
    // Seven bytes are the count and "ver", leaving six bytes of the text outstanding.
    link.peer.SendRaw(LoopbackPeer::Frame("version 1").substr(0, 7));
    ASSERT_TRUE(PollUntil([&] { link.Step(); }, [&] { return link.connection.GetBufferedBytes() == 7; }));
    link.peer.Drop();
    ASSERT_TRUE(PollUntil([&] { link.Step(); }, [&] { return link.listener.closes > 0; }));
    EXPECT_EQ(link.connection.GetBufferedBytes(), 0u);
    // The next connection comes after the one-second countdown of frame time.
    ASSERT_TRUE(PollUntil([&] { link.connection.Update(0.1); link.peer.TryAccept(); },
                          [&] { return link.peer.IsConnected() && link.connection.GetState() == XmppConnection::STATE_CONNECTED; }));
    // Had the seven old bytes stayed, the six missing ones would be taken from this frame: its 4
    // count bytes and "ve", giving a garbled first message.
    link.peer.SendFrame("version 2");
    ASSERT_TRUE(link.WaitMessages(1));
    EXPECT_EQ(link.listener.messages[0], L"version 2");
}

TEST(XmppConnectionTest, AFrameTheSocketTakesInPartsArrivesWholeBeforeTheNext)
{
    Link link;
    ASSERT_TRUE(link.Open());
    // Larger than the socket buffers, so the first send takes only part of it.
    const std::wstring big(3 << 20, L'a');
    // The text is 3145728 characters. The limit of one MiB on received counts does not hold for
    // what is sent.
    link.connection.Send(L"sendMessage 1 x " + std::to_wstring(big.size()) + L" " + big, L"big");
    link.connection.Send(L"logoutUser");
    std::string first;
    std::string second;
    ASSERT_TRUE(PollUntil([&] { link.Step(); link.peer.ReadAvailable(); },
                          [&] { return !first.empty() || link.peer.TakeFrame(first); }, 20.0));
    ASSERT_TRUE(PollUntil([&] { link.Step(); link.peer.ReadAvailable(); }, [&] { return link.peer.TakeFrame(second); }));
    // 17 is "sendMessage 1 x " with its 16 characters plus the space after the length. With the 7
    // digits of 3145728 the whole text is 3145752 bytes.
    EXPECT_EQ(first.size(), 17u + std::to_string(big.size()).size() + big.size());
    EXPECT_EQ(first.substr(0, 14), "sendMessage 1 ");
    EXPECT_EQ(second, "logoutUser");
}

TEST(XmppConnectionTest, WithNothingListeningItTriesAboutOnceASecondOfFrameTime)
{
    int port = 0;
    {
        // The probe binds a port and gives it up at the end of the block, which yields a number
        // nobody is listening on.
        LoopbackPeer probe;
        port = probe.GetPort();
    }
    Ro3::SetChatPort(port);
    RecordingListener listener;
    XmppConnection connection(&listener);
    connection.Connect();
    // Four seconds of frame time in quarter seconds; each attempt ends in a close.
    for (int i = 0; i < 16; ++i) {
        // Zero frame time lets the attempt fail however long that really takes, without moving the
        // retry countdown.
        PollUntil([&] { connection.Update(0.0); }, [&] { return connection.GetState() == XmppConnection::STATE_DISCONNECTED; });
        connection.Update(0.25);
    }
    PollUntil([&] { connection.Update(0.0); }, [&] { return connection.GetState() == XmppConnection::STATE_DISCONNECTED; });
    // One attempt at the start and one for each of the four seconds make 5. The lower bound leaves
    // room for one that falls just outside the span.
    EXPECT_GE(listener.closes, 4);
    EXPECT_LE(listener.closes, 5);
    // The port is set through a free function and outlasts this test, so the unused one is
    // replaced before leaving.
    Ro3::SetChatPort(34556);
}

TEST(XmppConnectionTest, PortAbove16BitsUsesItsLowBitsAndLogsTheValueGiven)
{
    // 99999 - 65536 = 34463 is what the low 16 bits leave, so the peer has to listen there.
    LoopbackPeer peer(34463);
    if (!peer.IsBound())
        GTEST_SKIP() << "port 34463 is taken on this machine";
    Ro3::SetChatPort(99999);
    LogCapture log(Ro3::gLogXmpp);
    RecordingListener listener;
    XmppConnection connection(&listener);
    connection.Connect();
    ASSERT_TRUE(PollUntil([&] { connection.Update(0.016); peer.TryAccept(); },
                          [&] { return peer.IsConnected() && connection.GetState() == XmppConnection::STATE_CONNECTED; }));
    EXPECT_TRUE(log.Contains("(127.0.0.1:99999)"));
    EXPECT_FALSE(log.Contains("34463"));
}

} // namespace XmppConnectionTestLocal
