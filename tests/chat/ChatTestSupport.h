#pragma once
// What the chat tests share: a listening socket on loopback that plays the
// desktop chat program byte by byte, and a loop that polls the game's side
// until a condition holds (bounded by wall-clock time, never a fixed wait).
#include "app/startup/RunApplication.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace Ro3ChatTest {

// Polls the step until the condition holds; false after the time. The
// default is a ceiling for what a loopback peer does at once, far above what
// even a busy machine takes; a wait meant to see nothing gives its own.
inline bool PollUntil(const std::function<void()>& step, const std::function<bool()>& condition,
                      double seconds = 30.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The chat program's end: listens on a free loopback port (or the one given)
// and installs it as the chat port.
class LoopbackPeer {
public:
    explicit LoopbackPeer(int port = 0)
    {
        mListen = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        mBound = bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(mListen, 4) == 0;
        socklen_t length = sizeof(address);
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        if (port == 0)
            Ro3::SetChatPort(mPort);
    }
    ~LoopbackPeer()
    {
        Drop();
        close(mListen);
        Ro3::SetChatPort(34556);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool IsBound() const { return mBound; }
    int GetPort() const { return mPort; }
    bool IsConnected() const { return mClient >= 0; }

    // Takes a waiting connection, if any (never waits).
    bool TryAccept()
    {
        pollfd entry{mListen, POLLIN, 0};
        if (poll(&entry, 1, 0) <= 0)
            return false;
        Drop();
        mClient = accept(mListen, nullptr, nullptr);
        return mClient >= 0;
    }
    void Drop()
    {
        if (mClient >= 0)
            close(mClient);
        mClient = -1;
    }
    void SendRaw(const std::string& bytes) const
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(mClient, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<size_t>(n);
        }
    }
    static std::string Frame(const std::string& text)
    {
        const uint32_t n = static_cast<uint32_t>(text.size());
        std::string block;
        block += static_cast<char>(n >> 24);
        block += static_cast<char>((n >> 16) & 0xFF);
        block += static_cast<char>((n >> 8) & 0xFF);
        block += static_cast<char>(n & 0xFF);
        return block + text;
    }
    void SendFrame(const std::string& text) const { SendRaw(Frame(text)); }
    // Reads whatever has arrived into the byte store (never waits).
    void ReadAvailable()
    {
        char chunk[65536];
        for (;;) {
            pollfd entry{mClient, POLLIN, 0};
            if (mClient < 0 || poll(&entry, 1, 0) <= 0)
                return;
            const ssize_t n = recv(mClient, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return;
            received.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next whole frame's text out of the byte store; false when none is whole yet.
    bool TakeFrame(std::string& text)
    {
        if (received.size() < 4)
            return false;
        const uint32_t n = (static_cast<uint32_t>(static_cast<uint8_t>(received[0])) << 24) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(received[1])) << 16) |
                           (static_cast<uint32_t>(static_cast<uint8_t>(received[2])) << 8) |
                           static_cast<uint32_t>(static_cast<uint8_t>(received[3]));
        if (received.size() - 4 < n)
            return false;
        text = received.substr(4, n);
        received.erase(0, 4 + n);
        return true;
    }

    std::string received;

private:
    int mListen = -1;
    int mClient = -1;
    int mPort = 0;
    bool mBound = false;
};

} // namespace Ro3ChatTest
