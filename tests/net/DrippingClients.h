#pragma once
// Clients that hold a server's places by dripping: from each of several
// addresses of the loopback net, connections that send the opening of a
// request (a head cut short, or a whole head and the start of its body), then
// one more byte of it every period (or, held idle, nothing more), and connect
// again as soon as the server closes them. They run on a thread of their own
// until destroyed.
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
    DrippingClients(int port, const std::vector<std::string>& sources, int perSource, const std::string& opening,
                    std::chrono::milliseconds period = std::chrono::milliseconds(50), bool idle = false)
        : mPort(port), mOpening(opening), mPeriod(period), mIdle(idle)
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
    // clients away: its places are taken), for as long as it goes on closing
    // them: a busy machine slows the server's turnover, not its rule. False
    // when it closed none for the given time.
    bool WaitForClosed(int count, std::chrono::seconds stall) const
    {
        int seen = mClosed;
        auto deadline = std::chrono::steady_clock::now() + stall;
        while (mClosed < count) {
            if (mClosed != seen) {
                seen = mClosed;
                deadline = std::chrono::steady_clock::now() + stall;
            }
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

    // Sends the rest of the opening, else the next byte; or notes that the
    // server closed the connection.
    void Drip(Slot& slot)
    {
        char buffer[256];
        const ssize_t received = recv(slot.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        bool closed = received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        if (!closed && !(mIdle && slot.sent >= mOpening.size())) {
            const bool opened = slot.sent >= mOpening.size();
            const char* bytes = opened ? "x" : mOpening.data() + slot.sent;
            const ssize_t sent = send(slot.fd, bytes, opened ? 1 : mOpening.size() - slot.sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent > 0)
                slot.sent += static_cast<size_t>(sent);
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
    const std::string mOpening;
    const std::chrono::milliseconds mPeriod;
    const bool mIdle;
    std::vector<Slot> mSlots;
    std::atomic<bool> mStop{false};
    std::atomic<int> mClosed{0};
    std::thread mThread;
};

} // namespace Ro3Test
