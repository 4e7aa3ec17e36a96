#include "net/mux/LocalTcpListener.h"

#include "core/system/Log.h"
#include "net/mux/LocalTcpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ro3 {

LocalTcpListener::LocalTcpListener(int32_t port) : mOpen(false), mSocket(-1), mPort(port) {}

LocalTcpListener::~LocalTcpListener() { Close(); }

bool LocalTcpListener::Open()
{
    if (mOpen)
        return true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        LogError("LocalTcpListener::Open: socket creation failed (%d)", errno);
        return false;
    }
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Local tools only: nothing off this machine may reach the listener.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(mPort));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
        // Most often another game on this machine listens already (two
        // developer runs at once): the tools reach that one, and this run
        // goes on without a listener, which is no error of its own.
        LogWarning("LocalTcpListener::Open: could not listen on port %d (%d)", mPort, errno);
        ::close(fd);
        return false;
    }
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mPort = ntohs(address.sin_port);
    mSocket = fd;
    mOpen = true;
    LogInfo("LocalTcpListener::Open: listening on 127.0.0.1:%d", mPort);
    return true;
}

void LocalTcpListener::Update() { Poll(); }

void LocalTcpListener::Accept()
{
    // Bounded: an accept that keeps failing (no descriptors left) leaves the
    // socket readable, and must not hold the frame.
    for (int32_t attempt = 0; attempt < kMaxAcceptsPerUpdate; ++attempt) {
        pollfd look{mSocket, POLLIN, 0};
        if (::poll(&look, 1, 0) <= 0 || (look.revents & POLLIN) == 0)
            return;
        const int fd = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue;
        }
        if (GetClientCount() >= kMaxClients) {
            LogWarning("LocalTcpListener: %d clients already, connection refused", kMaxClients);
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<LocalTcpClient>(fd, this);
        client->QueueAcknowledgement();
        mClients.push_back(std::move(client));
    }
}

bool LocalTcpListener::Poll()
{
    if (!mOpen)
        return false;
    Accept();
    for (const auto& client : mClients) {
        if (!client->IsOpen())
            continue;
        client->Receive();
        client->Send();
    }
    for (size_t i = 0; i < mClients.size();) {
        if (mClients[i]->IsOpen()) {
            ++i;
            continue;
        }
        mClients[i]->CloseSocket();
        mClients.erase(mClients.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return true;
}

void LocalTcpListener::Close()
{
    if (!mOpen)
        return;
    mClients.clear();
    if (mSocket >= 0)
        ::close(mSocket);
    mSocket = -1;
    mOpen = false;
}

} // namespace Ro3
