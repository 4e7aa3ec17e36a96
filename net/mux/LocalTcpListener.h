#pragma once
// The developer-mode listener: local tools connect to it to see whether the
// game is alive; every connection and every frame they send is answered with
// one fixed 16-byte acknowledgement. It listens on the loopback address only,
// is polled once a frame without waiting, and takes at most kMaxClients at a
// time.
#include "app/application/LocalListenerAccess.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class LocalTcpClient;

class LocalTcpListener : public LocalListenerAccess {
public:
    static constexpr int32_t kDefaultPort = 12345;
    static constexpr int32_t kBacklog = 10;
    static constexpr int32_t kMaxClients = 32;
    static constexpr int32_t kMaxAcceptsPerUpdate = 16;

    // Port 0 takes any free port (tests).
    explicit LocalTcpListener(int32_t port = kDefaultPort);
    ~LocalTcpListener() override;
    LocalTcpListener(const LocalTcpListener&) = delete;
    LocalTcpListener& operator=(const LocalTcpListener&) = delete;

    bool Open() override;
    void Update() override;
    // False when not open.
    bool Poll();
    void Close();

    bool IsOpen() const { return mOpen; }
    // The port listened on (the one chosen when 0 was asked for).
    int32_t GetPort() const { return mPort; }
    int32_t GetClientCount() const { return static_cast<int32_t>(mClients.size()); }

private:
    void Accept();

    bool mOpen;
    int mSocket;
    int32_t mPort;
    std::vector<std::unique_ptr<LocalTcpClient>> mClients;
};

} // namespace Ro3
