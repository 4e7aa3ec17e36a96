/*
 * Lets a test run both ends of a link on one thread: real sockets for the far end, a recorder for
 * the reports, a pump for the link and builders for the packets a server sends. The peer must
 * Accept before it reads or writes. Reads give up after a limited time and return what has come,
 * so a silent link yields a short result instead of a hanging test.
 */
#pragma once
// The other end of a multiplexed link inside the test process: a loopback
// listener that takes one connection and reads and writes raw bytes with time
// limits, and a listener that records what a link reports.
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxListener.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ro3Test {

class MuxTestPeer {
public:
    // The port is left at 0, so the kernel picks a free one and getsockname tells which. If a step
    // fails, GetPort returns 0.
    MuxTestPeer()
    {
        mListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(mListener, 4) == 0 &&
            getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            mPort = ntohs(address.sin_port);
    }
    ~MuxTestPeer()
    {
        if (mConnection >= 0)
            close(mConnection);
        if (mListener >= 0)
            close(mListener);
    }
    // A copy would close the same descriptors a second time.
    MuxTestPeer(const MuxTestPeer&) = delete;
    MuxTestPeer& operator=(const MuxTestPeer&) = delete;

    int GetPort() const { return mPort; }
    bool Accept(int timeoutMs = 5000)
    {
        pollfd look{mListener, POLLIN, 0};
        if (poll(&look, 1, timeoutMs) <= 0)
            return false;
        mConnection = accept(mListener, nullptr, nullptr);
        return mConnection >= 0;
    }
    bool Write(const std::vector<uint8_t>& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed
            // connection an error here; the signal would end the test process.
            const ssize_t count = send(mConnection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<size_t>(count);
        }
        return true;
    }
    // Exactly count bytes, or what came before the time ran out.
    std::vector<uint8_t> Read(size_t count, int timeoutMs = 5000)
    {
        std::vector<uint8_t> out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // At least a few looks, however late this thread runs on a busy machine.
        for (int looks = 0; out.size() < count && (looks < 3 || std::chrono::steady_clock::now() < deadline);
             ++looks) {
            // A look waits up to 20 milliseconds, so a silent Read with a limit of 5 takes about
            // 60, three looks.
            pollfd look{mConnection, POLLIN, 0};
            if (poll(&look, 1, 20) <= 0)
                continue;
            uint8_t buffer[4096];
            // Asking for no more than is missing leaves later bytes in the socket for the next
            // Read.
            const size_t wanted = std::min(sizeof buffer, count - out.size());
            const ssize_t got = recv(mConnection, buffer, wanted, 0);
            if (got <= 0)
                break;
            out.insert(out.end(), buffer, buffer + got);
        }
        return out;
    }
    // Everything that arrives within the time.
    std::vector<uint8_t> ReadFor(int ms) { return Read(SIZE_MAX, ms); }
    // Bytes up to and including the text.
    std::string ReadThrough(const std::string& end, int timeoutMs = 5000)
    {
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (text.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            // Single bytes, so nothing behind the text is taken from the stream.
            const std::vector<uint8_t> one = Read(1, 50);
            text.append(one.begin(), one.end());
        }
        return text;
    }
    void CloseConnection()
    {
        if (mConnection >= 0)
            close(mConnection);
        // Keeps the destructor from closing a number that may belong to another descriptor by
        // then.
        mConnection = -1;
    }

private:
    int mListener = -1;
    int mConnection = -1;
    int mPort = 0;
};

class RecordingMuxListener : public Ro3::MuxListener {
public:
    void OnBadConnection() override { ++bad; }
    void OnConnectionClosed() override { ++closed; }
    void OnServerData(const std::vector<uint8_t>& data) override
    {
        received.push_back(data);
        // Runs after the data is recorded, so the callback already finds it in received.
        if (onData)
            onData(data);
    }
    void OnOpened() override { ++opened; }

    int bad = 0;
    int closed = 0;
    int opened = 0;
    std::vector<std::vector<uint8_t>> received;
    std::function<void(const std::vector<uint8_t>&)> onData;
};

// Updates the link at the one time given until the condition holds; false
// when it did not within the limit.
inline bool UpdateUntil(Ro3::MuxConnection& link, double time, const std::function<bool()>& done,
                        int timeoutMs = 5000)
{
    // The limit runs on the real clock, while the link's timers stand still at the given time. If
    // the condition holds from the start, the link gets no update. The condition can be called
    // twice in a round and must allow for that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        link.Update(time);
        if (!done())
            poll(nullptr, 0, 2);
    }
    return true;
}

inline std::vector<uint8_t> DataPacket(const std::string& payload)
{
    // The length has its low byte first: 300 bytes of payload give 0, 44, 1. Two bytes reach up to
    // 65535.
    std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(payload.size() & 0xff),
                                  static_cast<uint8_t>(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

inline std::vector<uint8_t> CountPacket(uint8_t kind, uint32_t count)
{
    // Low byte first again: kind 1 with count 10 gives 1, 10, 0, 0, 0.
    return {kind, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
            static_cast<uint8_t>(count >> 24)};
}

inline std::vector<uint8_t> ConfirmOpen(uint64_t id)
{
    std::vector<uint8_t> bytes = {2};
    // The low byte goes first: 77 gives 2, 77 and seven zeros.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<uint8_t>(id >> (8 * i)));
    return bytes;
}

} // namespace Ro3Test
