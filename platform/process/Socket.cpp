/*
 * Drives one non-blocking TCP descriptor from the connect to the close. Create comes first;
 * StartConnect then either connects at once or leaves the connect under way for PollConnect, and
 * ConnectWithin runs the two against a deadline. Send and Receive do what is possible at the
 * moment and report "would block" with a value of its own, after which WaitReady can wait. An
 * error number stays in mLastError until another replaces it, as success does not clear it.
 */
#include "platform/process/Socket.h"

#include "core/system/Timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ro3 {

namespace {

// Monotonic time, so that setting the system clock neither shortens nor stretches a deadline.
int64_t NowMs()
{
    return Timer::ReadMonotonicNanoseconds() / 1000000;
}

} // namespace

Socket::Socket() : mFd(-1), mLastError(0) {}

Socket::~Socket() { Close(); }

bool Socket::Resolve(const std::string& host, uint32_t& address)
{
    if (host.empty())
        return false;
    addrinfo hints{};
    // Asking for AF_INET only is what makes the cast of the result to sockaddr_in valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool Socket::Create()
{
    // A used object may be created anew: its old descriptor is closed first and does not leak.
    Close();
    mFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mFd < 0) {
        mLastError = errno;
        return false;
    }
    // Requests go out in one piece and are answered at once: no delay for coalescing.
    const int on = 1;
    setsockopt(mFd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    return true;
}

Socket::ConnectResult Socket::StartConnect(uint32_t address, int32_t port)
{
    if (mFd < 0 || port <= 0 || port > 65535) {
        mLastError = EINVAL;
        return Failed;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // The range test above keeps the cast exact; 65536 would turn into port 0. The address is in
    // network order already and is not converted.
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = address;
    int result;
    do {
        result = connect(mFd, reinterpret_cast<sockaddr*>(&target), sizeof(target));
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Connected;
    if (errno == EINPROGRESS || errno == EAGAIN)
        return InProgress;
    mLastError = errno;
    return Failed;
}

Socket::PollResult Socket::PollConnect(int32_t timeoutMs)
{
    if (mFd < 0)
        return Refused;
    pollfd entry{mFd, POLLOUT, 0};
    int ready = poll(&entry, 1, timeoutMs);
    // An interrupted wait counts as pending, so ConnectWithin works out the time left and polls
    // again.
    if (ready < 0 && errno == EINTR)
        return Pending;
    if (ready == 0)
        return Pending;
    if (ready < 0) {
        mLastError = errno;
        return Refused;
    }
    // A writable socket only shows that the connect has ended, not how. SO_ERROR holds the
    // outcome: 0 for an open connection, otherwise an error such as ECONNREFUSED.
    int pending = 0;
    socklen_t length = sizeof(pending);
    if (getsockopt(mFd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0) {
        mLastError = errno;
        return Refused;
    }
    if (pending != 0) {
        mLastError = pending;
        return Refused;
    }
    return Open;
}

bool Socket::ConnectWithin(uint32_t address, int32_t port, int32_t timeoutMs)
{
    const ConnectResult started = StartConnect(address, port);
    if (started == Connected)
        return true;
    if (started == Failed)
        return false;
    // The deadline is fixed once, so interruptions do not add up: with 500 ms and a signal after
    // 200, the next poll waits at most 300. With a timeout of 0, a connect still in progress ends
    // as ETIMEDOUT without a poll.
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            mLastError = ETIMEDOUT;
            return false;
        }
        const PollResult result = PollConnect(static_cast<int32_t>(left));
        if (result == Open)
            return true;
        if (result == Refused)
            return false;
    }
}

int64_t Socket::Send(const uint8_t* bytes, size_t count)
{
    if (mFd < 0) {
        mLastError = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t sent = send(mFd, bytes, count, MSG_NOSIGNAL);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        mLastError = errno;
        return -1;
    }
}

int64_t Socket::Receive(uint8_t* buffer, size_t capacity)
{
    if (mFd < 0) {
        mLastError = EBADF;
        return -2;
    }
    for (;;) {
        // The capacity must be above 0, since a read of no bytes also returns 0 and would look
        // like a closed peer.
        const ssize_t received = recv(mFd, buffer, capacity, 0);
        if (received >= 0)
            return received;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return -1;
        mLastError = errno;
        return -2;
    }
}

bool Socket::WaitReady(bool forWrite, int32_t timeoutMs)
{
    if (mFd < 0)
        return false;
    pollfd entry{mFd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // poll takes a negative timeout as no limit at all, so it is cut to 0 here.
    const int ready = poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
    if (ready < 0 && errno != EINTR)
        mLastError = errno;
    return ready > 0;
}

bool Socket::IsPeerClosed()
{
    if (mFd < 0)
        return true;
    pollfd entry{mFd, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0)
        return false;
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        return true;
    uint8_t byte;
    // A peer that closed in the normal way can show up as merely readable, and the peek then
    // returns 0. MSG_PEEK leaves a waiting byte in place.
    const ssize_t peeked = recv(mFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Bytes waiting on an idle connection belong to no request: as good as closed.
    return peeked >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

void Socket::Shutdown()
{
    // Ends both directions but keeps the descriptor, so Close is still needed.
    if (mFd >= 0 && shutdown(mFd, SHUT_RDWR) != 0)
        mLastError = errno;
}

void Socket::Close()
{
    if (mFd < 0)
        return;
    if (close(mFd) != 0)
        mLastError = errno;
    // Reset even when close reports an error, because Linux has released the descriptor by then
    // and a second close could hit another one.
    mFd = -1;
}

} // namespace Ro3
