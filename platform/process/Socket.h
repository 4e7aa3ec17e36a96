#pragma once
// A TCP socket over IPv4 as the HTTP client and the other network links use it:
// names resolve to their first IPv4 address, connects are non-blocking and
// polled (their result read as the socket's pending error), sends never raise
// SIGPIPE, and every operation after the connect is non-blocking.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Ro3 {

class Socket {
public:
    enum ConnectResult { Connected, InProgress, Failed };
    // What a poll of a connect in progress found.
    enum PollResult { Pending, Open, Refused };

    Socket();
    // Closes the socket.
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // The first IPv4 address of the name (dotted text or a host name), in network
    // byte order; false when it does not resolve.
    static bool Resolve(const std::string& host, uint32_t& address);

    // A new non-blocking TCP socket; false (error kept) on failure.
    bool Create();
    bool IsValid() const { return mFd >= 0; }
    // Starts the connect (port in host order).
    ConnectResult StartConnect(uint32_t address, int32_t port);
    // Waits at most timeoutMs for a connect in progress (0: only looks).
    PollResult PollConnect(int32_t timeoutMs);
    // StartConnect and PollConnect until open, refused or the time is out.
    bool ConnectWithin(uint32_t address, int32_t port, int32_t timeoutMs);

    // Bytes accepted (possibly fewer than count), 0 when the socket would block,
    // -1 on error.
    int64_t Send(const uint8_t* bytes, size_t count);
    // Bytes read, 0 when the peer closed, -1 when nothing waits (would block),
    // -2 on error.
    int64_t Receive(uint8_t* buffer, size_t capacity);
    // Waits at most timeoutMs until the socket can be read (or, with forWrite,
    // written) or has an error or hang-up to report; true when it can. A
    // signal ends the wait early with false.
    bool WaitReady(bool forWrite, int32_t timeoutMs);
    // True when the peer has closed (or reset) an idle connection: a look that
    // neither waits nor takes bytes.
    bool IsPeerClosed();
    void Shutdown();
    void Close();

    // The error number of the last failed operation.
    int GetLastError() const { return mLastError; }

private:
    int mFd;
    int mLastError;
};

} // namespace Ro3
