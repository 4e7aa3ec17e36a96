#pragma once
// Clients that hold a server's places by dripping: from each of several
// addresses of the loopback net, connections that send the next byte of a
// request head that never ends every period and connect again as soon as the
// server closes them. They run on a thread of their own until destroyed.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ro3Test {

class DrippingClients {
public:
    DrippingClients(int port, const std::vector<std::string>& sources, int perSource,
                    std::chrono::milliseconds period = std::chrono::milliseconds(50))
        : mPort(port), mPeriod(period)
    {
        for (const std::string& source : sources)
            for (int i = 0; i < perSource; ++i)
                mSlots.push_back({source, -1, 0});
        mThread = std::thread([this] { Run(); });
    }
    ~DrippingClients()
    {
        mStop = true;
        mThread.join();
        for (const Slot& slot : mSlots)
            if (slot.fd >= 0)
                close(slot.fd);
    }
    DrippingClients(const DrippingClients&) = delete;
    DrippingClients& operator=(const DrippingClients&) = delete;

    // Connections the server closed so far.
    int Closed() const { return mClosed; }
    // Waits until the server has closed at least count connections (it turns
    // clients away: its places are taken); false when it did not within the time.
    bool WaitForClosed(int count, std::chrono::seconds limit) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (mClosed < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    struct Slot {
        std::string source;
        int fd;
        size_t sent;
    };

    void Run()
    {
        while (!mStop) {
            for (Slot& slot : mSlots) {
                if (slot.fd < 0)
                    Open(slot);
                else
                    Drip(slot);
            }
            std::this_thread::sleep_for(mPeriod);
        }
    }

    void Open(Slot& slot)
    {
        slot.sent = 0;
        slot.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (slot.fd < 0)
            return;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, slot.source.c_str(), &local.sin_addr);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(mPort));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(slot.fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            (connect(slot.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)) {
            close(slot.fd);
            slot.fd = -1;
        }
    }

    // Sends the next byte, or notes that the server closed the connection.
    void Drip(Slot& slot)
    {
        char buffer[256];
        const ssize_t received = recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        bool closed = received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (!closed) {
            static const std::string head = "POST /qv11/server HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ";
            const char byte = slot.sent < head.size() ? head[slot.sent] : 'x';
            const ssize_t sent = send(slot.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent == 1)
                ++slot.sent;
            // Still connecting, or the server's buffer full.
            closed = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
        }
        if (closed) {
            close(slot.fd);
            slot.fd = -1;
            ++mClosed;
        }
    }

    const int mPort;
    const std::chrono::milliseconds mPeriod;
    std::vector<Slot> mSlots;
    std::atomic<bool> mStop{false};
    std::atomic<int> mClosed{0};
    std::thread mThread;
};

} // namespace Ro3Test
