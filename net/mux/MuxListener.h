#pragma once
// What a multiplexed link reports to: its opening, its failure or its close,
// and every payload the server sends down it.
#include <cstdint>
#include <vector>

namespace Ro3 {

class MuxListener {
public:
    virtual ~MuxListener() = default;
    virtual void OnBadConnection() = 0;
    virtual void OnConnectionClosed() = 0;
    virtual void OnServerData(const std::vector<uint8_t>& data) = 0;
    virtual void OnOpened() = 0;
};

// Something a link can send: it writes its bytes when the link takes it.
class MuxRequest {
public:
    virtual ~MuxRequest() = default;
    virtual void GetRequestData(std::vector<uint8_t>& out) = 0;
};

} // namespace Ro3
