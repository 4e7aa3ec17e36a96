#pragma once
// The local TCP listener of developer mode.
namespace Ro3 {

class LocalListenerAccess {
public:
    virtual ~LocalListenerAccess() = default;
    virtual bool Open() = 0;
    // Per-frame accept, read and send.
    virtual void Update() = 0;
};

} // namespace Ro3
