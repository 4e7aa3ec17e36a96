/*
 * Tests LocalTcpListener over real loopback sockets, with a small client class playing the local
 * tool. The listener and the tool share one thread: nothing is accepted, read or answered until a
 * test calls Poll, mostly through the tool's Collect. The tool gathers the bytes that come back,
 * and the tests compare them with a whole number of acknowledgement frames. Further tests cover
 * the loopback-only binding, a lack of descriptors, a taken port, oversized messages and a client
 * that never reads.
 */
#include "net/mux/LocalTcpClient.h"
#include "net/mux/LocalTcpListener.h"

#include "support/LogCapture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace LocalTcpListenerTestLocal {

using namespace Ro3;

// The 16 bytes of one acknowledgement. Other tests count answers by comparing what they received
// with repeats of it.
const std::vector<uint8_t> kFrame = {0, 0, 0, 12, 0, 0, 0, 0, 3, 0, 0, 0, 12, 0, 0, 0};

// A local tool connected to the listener.
class Tool {
public:
    // The connection can succeed before the listener is polled, because the system completes it in
    // the listen queue. The buffer size is set before connecting so that it already applies when
    // the TCP window is agreed; 0 keeps the default.
    explicit Tool(int port, int receiveBuffer = 0)
    {
        mSocket = socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            setsockopt(mSocket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Tool() { close(mSocket); }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE that would end
    // the test process. A partial send counts as failure.
    bool Send(const std::vector<uint8_t>& bytes)
    {
        return send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // As much as the socket takes without waiting.
    void SendSome(const std::vector<uint8_t>& bytes) { send(mSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }
    // What the listener sent while it was polled for the time given.
    std::vector<uint8_t> Collect(LocalTcpListener& listener, int ms)
    {
        std::vector<uint8_t> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // At least a few rounds, however late this thread runs on a busy machine.
        for (int round = 0; round < 3 || std::chrono::steady_clock::now() < end; ++round) {
            // Has to come before the wait, since an answer can only arrive after the listener has
            // had its turn.
            listener.Poll();
            pollfd look{mSocket, POLLIN, 0};
            if (poll(&look, 1, 5) <= 0)
                continue;
            uint8_t buffer[4096];
            const ssize_t count = recv(mSocket, buffer, sizeof buffer, MSG_DONTWAIT);
            // The socket was reported as readable, so zero bytes means an orderly close and a
            // negative count an error such as a reset. Both are taken as the listener having
            // dropped this tool.
            if (count <= 0) {
                closedByListener = true;
                break;
            }
            out.insert(out.end(), buffer, buffer + count);
        }
        return out;
    }

    bool connected = false;
    bool closedByListener = false;

private:
    int mSocket;
};

std::vector<uint8_t> Frames(int count)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i)
        out.insert(out.end(), kFrame.begin(), kFrame.end());
    return out;
}

// The length goes first, highest byte first, and does not count its own four bytes. Message(10) is
// 14 bytes beginning 0, 0, 0, 10, and Message(0) is just four zero bytes.
std::vector<uint8_t> Message(uint32_t length, uint8_t fill = 'x')
{
    std::vector<uint8_t> out = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    out.insert(out.end(), length, fill);
    return out;
}

// Port 0 lets the system pick a free port, so tests ask GetPort for the real one. The constructor
// body runs after both members are initialised, so the default of opened does not overwrite the
// result of Open.
struct OpenListener {
    OpenListener() { opened = listener.Open(); }
    LocalTcpListener listener{0};
    bool opened = false;
};

TEST(LocalTcpListener, TheAcknowledgementFrameIsFixed)
{
    uint8_t frame[LocalTcpClient::kFrameSize];
    LocalTcpClient::BuildFrame(frame);
    EXPECT_EQ(kFrame, std::vector<uint8_t>(frame, frame + sizeof frame));
}

// The tool sends nothing here: connecting alone earns one frame. The later tests collect this
// greeting first, so that it is not counted as an answer to a message.
TEST(LocalTcpListener, AConnectionIsAnsweredWithOneFrame)
{
    OpenListener open;
    ASSERT_TRUE(open.opened);
    Tool tool(open.listener.GetPort());
    ASSERT_TRUE(tool.connected);
    EXPECT_EQ(Frames(1), tool.Collect(open.listener, 150));
    EXPECT_EQ(1, open.listener.GetClientCount());
}

TEST(LocalTcpListener, AMessageSplitOverTwoReadsIsAnsweredOnceWhenWhole)
{
    OpenListener open;
    Tool tool(open.listener.GetPort());
    EXPECT_EQ(Frames(1), tool.Collect(open.listener, 100));
    const std::vector<uint8_t> message = Message(10);
    // Six bytes are the whole length field and two of the ten body bytes, so the listener knows
    // the length but must hold its answer.
    ASSERT_TRUE(tool.Send(std::vector<uint8_t>(message.begin(), message.begin() + 6)));
    EXPECT_TRUE(tool.Collect(open.listener, 100).empty());
    ASSERT_TRUE(tool.Send(std::vector<uint8_t>(message.begin() + 6, message.end())));
    EXPECT_EQ(Frames(1), tool.Collect(open.listener, 100));
}

TEST(LocalTcpListener, TwoMessagesInOneReadAndAnEmptyOneAreEachAnswered)
{
    OpenListener open;
    Tool tool(open.listener.GetPort());
    EXPECT_EQ(Frames(1), tool.Collect(open.listener, 100));
    // Seven bytes and four bytes go out in one send. A listener that handled one message per read,
    // or skipped empty ones, would answer too few times.
    std::vector<uint8_t> two = Message(3);
    const std::vector<uint8_t> second = Message(0);
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(tool.Send(two));
    EXPECT_EQ(Frames(2), tool.Collect(open.listener, 150));
}

// The first IPv4 address of this machine that is not a loopback one, in
// network byte order; 0 when there is none.
uint32_t OutsideAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    uint32_t found = 0;
    for (ifaddrs* entry = list; entry != nullptr && found == 0; entry = entry->ifa_next) {
        // getifaddrs lists interfaces without an address with a null pointer, which must be tested
        // before the family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        // In host order the top byte is the first number of the address, so all of 127.x.x.x is
        // passed over.
        if ((ntohl(address) >> 24) != 127)
            found = address;
    }
    freeifaddrs(list);
    return found;
}

TEST(LocalTcpListener, OnlyTheLoopbackAddressIsListenedOn)
{
    OpenListener open;
    ASSERT_TRUE(open.opened);
    const uint32_t outside = OutsideAddress();
    if (outside == 0)
        GTEST_SKIP() << "no address but loopback on this machine";
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(open.listener.GetPort()));
    address.sin_addr.s_addr = outside;
    EXPECT_NE(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    close(fd);
    // Gives the listener a chance to accept, so that a count of 0 means no connection was waiting.
    open.listener.Poll();
    EXPECT_EQ(0, open.listener.GetClientCount());
}

TEST(LocalTcpListener, AnAcceptThatKeepsFailingDoesNotHoldTheFrame)
{
    OpenListener open;
    Tool waiting(open.listener.GetPort());
    ASSERT_TRUE(waiting.connected);
    // No descriptor left below the limit: every accept fails while the
    // connection stays queued.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit tight = saved;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without special rights.
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    const bool polled = open.listener.Poll();
    const int32_t clientsWhileTight = open.listener.GetClientCount();
    // Restored before the results are checked, so that a failed expectation cannot leave the rest
    // of the run short of descriptors. The queued connection can then be accepted and greeted
    // below.
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
    EXPECT_TRUE(polled);
    EXPECT_EQ(0, clientsWhileTight);
    EXPECT_EQ(Frames(1), waiting.Collect(open.listener, 150));
}

// The second Open reports success and keeps the port, so the number given out earlier still
// reaches the listener. After Close, Poll returns false.
TEST(LocalTcpListener, ASecondOpenChangesNothing)
{
    OpenListener open;
    const int32_t port = open.listener.GetPort();
    EXPECT_TRUE(open.listener.Open());
    EXPECT_EQ(port, open.listener.GetPort());
    Tool tool(port);
    EXPECT_EQ(Frames(1), tool.Collect(open.listener, 100));
    open.listener.Close();
    EXPECT_FALSE(open.listener.Poll());
}

TEST(LocalTcpListener, APortTakenByAnotherGameLeavesThisOneWithoutAListenerAndWithoutAnError)
{
    OpenListener first;
    ASSERT_TRUE(first.opened);
    // Placed ahead of the second listener to catch the message that its failed Open writes.
    LogCapture log;
    LocalTcpListener second(first.listener.GetPort());
    EXPECT_FALSE(second.Open());
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(log.Contains("LocalTcpListener::Open: could not listen on port")) << log.LineCount();
    // A developer's second game ends without the box that reports errors.
    EXPECT_FALSE(AnyErrorsLogged());
}

TEST(LocalTcpListener, AFrameOverTheLimitDropsItsClientOnly)
{
    OpenListener open;
    Tool hostile(open.listener.GetPort());
    Tool friendly(open.listener.GetPort());
    hostile.Collect(open.listener, 50);
    friendly.Collect(open.listener, 50);
    ASSERT_EQ(2, open.listener.GetClientCount());
    // The length field reads 0x00100001, which is 1048577, and a single body byte follows. The
    // drop has to come from the length alone, without waiting for the rest.
    ASSERT_TRUE(hostile.Send({0x00, 0x10, 0x00, 0x01, 'x'}));
    hostile.Collect(open.listener, 150);
    EXPECT_TRUE(hostile.closedByListener);
    EXPECT_EQ(1, open.listener.GetClientCount());
    // A message well within the limit, sent after the other client was dropped, shows that this
    // connection still works. It gets a longer collecting time because of its size.
    ASSERT_TRUE(friendly.Send(Message(LocalTcpClient::kMaxFrame / 4)));
    EXPECT_EQ(Frames(1), friendly.Collect(open.listener, 500));
}

TEST(LocalTcpListener, AClientThatDoesNotReadIsDroppedNotWaitedFor)
{
    OpenListener open;
    // The small receive buffer makes unread answers back up towards the listener sooner.
    Tool flood(open.listener.GetPort(), 4096);
    // Zero-length messages, each answered with 16 bytes the tool never reads.
    const std::vector<uint8_t> burst(64 * 1024, 0);
    bool dropped = false;
    for (int round = 0; round < 400 && !dropped; ++round) {
        // Must not block: the listener runs on this same thread, so a waiting send would never see
        // its data read.
        flood.SendSome(burst);
        open.listener.Poll();
        // Read only after Poll, because the count is also 0 before the first Poll has accepted the
        // client.
        dropped = open.listener.GetClientCount() == 0;
    }
    EXPECT_TRUE(dropped);
    // A new tool is greeted as usual, so dropping the flooding one did not stop the listener.
    Tool next(open.listener.GetPort());
    EXPECT_EQ(Frames(1), next.Collect(open.listener, 100));
}

} // namespace LocalTcpListenerTestLocal
