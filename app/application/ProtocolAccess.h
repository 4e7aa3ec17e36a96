#pragma once
// The server protocol as the application and the platform system drive it. The
// network subsystem's protocols implement it; the platform system owns it.
#include <cstdint>

namespace Ro3 {

class Object;

class ProtocolAccess {
public:
    virtual ~ProtocolAccess() = default;
    // A new, empty request (command batch) of this protocol; the caller owns it.
    virtual Object* CreateRequest() = 0;
    // Per-frame step with the application time: sends, keep-alive, answers.
    virtual void Update(double appTime) = 0;
    virtual bool IsKnownErrorCode(int32_t errorCode) const = 0;
    // True for the HTTP protocol, whose error codes have names.
    virtual bool IsHttpProtocol() const = 0;
};

} // namespace Ro3
