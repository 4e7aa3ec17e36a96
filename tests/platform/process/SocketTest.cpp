/*
 * Runs a non-blocking TCP socket against a listener in the same process, over the loopback
 * address. Resolve gives the address, Create must come before a connect, and Send and Receive then
 * return at once. Their results separate three states: a positive count for moved bytes, a value
 * for "nothing now", and one for an end or a failure.
 */
#include "platform/process/Socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace SocketTestLocal {

using namespace Ro3;

namespace {

// A loopback listener on a free port.
struct Listener {
    // The port is left at 0, so the system picks a free one; getsockname then tells which, and
    // tests can run side by side without sharing a fixed port.
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        listen(fd, 4);
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { close(fd); }
    int Accept() { return accept(fd, nullptr, nullptr); }
    int fd;
    int port;
};

// Returns the address in network byte order, the form Resolve gives and the connect calls take.
uint32_t Loopback()
{
    uint32_t address = 0;
    EXPECT_TRUE(Socket::Resolve("127.0.0.1", address));
    return address;
}

} // namespace

TEST(Socket, ResolvesToTheFirstIpv4Address)
{
    uint32_t address = 0;
    ASSERT_TRUE(Socket::Resolve("127.0.0.1", address));
    EXPECT_EQ(htonl(INADDR_LOOPBACK), address);
    ASSERT_TRUE(Socket::Resolve("localhost", address));
    EXPECT_EQ(127u, ntohl(address) >> 24);
    EXPECT_FALSE(Socket::Resolve("", address));
    // The .invalid domain is reserved and never resolves.
    EXPECT_FALSE(Socket::Resolve("no-such-host.invalid", address));
}

TEST(Socket, RefusedConnectIsReadFromThePendingError)
{
    int closedPort;
    {
        // The listener lives just long enough to learn a port number; after the block nobody
        // listens there, so the connect is refused.
        Listener listener;
        closedPort = listener.port;
    }
    Socket socket;
    ASSERT_TRUE(socket.Create());
    EXPECT_FALSE(socket.ConnectWithin(Loopback(), closedPort, 2000));
    EXPECT_NE(0, socket.GetLastError());
    Socket invalid;
    ASSERT_TRUE(invalid.Create());
    // Ports end at 65535, so 70000 must fail at once instead of being cut to 16 bits.
    EXPECT_EQ(Socket::Failed, invalid.StartConnect(Loopback(), 70000));
}

TEST(Socket, ExchangesBytesWithoutBlockingAndSeesTheClose)
{
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.ConnectWithin(Loopback(), listener.port, 2000));
    // The kernel completes the connection from the listen queue, so connecting first and accepting
    // afterwards works in a single thread.
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    uint8_t buffer[64];
    // Receive gives -1 when nothing has arrived yet and 0 after the peer has closed; callers must
    // not mix them up.
    EXPECT_EQ(-1, socket.Receive(buffer, sizeof(buffer)));
    EXPECT_FALSE(socket.IsPeerClosed());
    const uint8_t hello[] = {'h', 'i'};
    EXPECT_EQ(2, socket.Send(hello, 2));
    char got[2] = {};
    ASSERT_EQ(2, read(peer, got, 2));
    EXPECT_EQ('h', got[0]);
    ASSERT_EQ(3, write(peer, "abc", 3));
    // Receive doesn't wait, so the bytes get a moment to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(3, socket.Receive(buffer, sizeof(buffer)));
    close(peer);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(socket.IsPeerClosed());
    EXPECT_EQ(0, socket.Receive(buffer, sizeof(buffer)));
    // Writing to a closed peer fails; it does not end the process.
    int64_t result = 0;
    // The first send after the close can still succeed, because the socket learns of it just when
    // the peer's reset arrives. Hence up to ten tries until -1.
    for (int i = 0; i < 10 && result >= 0; ++i)
        result = socket.Send(hello, 2);
    EXPECT_EQ(-1, result);
}

TEST(Socket, SendAcceptsPartOfALargeWriteWhenTheReaderIsSlow)
{
    Listener listener;
    Socket socket;
    ASSERT_TRUE(socket.Create());
    ASSERT_TRUE(socket.ConnectWithin(Loopback(), listener.port, 2000));
    const int peer = listener.Accept();
    // 32 MiB is more than the socket buffers hold, and the peer never reads, so the first send can
    // take just a part.
    std::vector<uint8_t> large(32 * 1024 * 1024, 7);
    const int64_t first = socket.Send(large.data(), large.size());
    EXPECT_GT(first, 0);
    EXPECT_LT(static_cast<size_t>(first), large.size());
    // Once the buffers are full a send takes nothing and says so, without blocking.
    int64_t more = first;
    for (int i = 0; i < 1000 && more > 0; ++i)
        more = socket.Send(large.data(), large.size());
    // For Send, 0 means full buffers and -1 a failure.
    EXPECT_EQ(0, more);
    close(peer);
}

} // namespace SocketTestLocal
