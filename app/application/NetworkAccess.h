#pragma once
// The network object of the run, created at start-up and owned by the platform
// system; the network subsystem's class implements it.
namespace Ro3 {

class NetworkAccess {
public:
    virtual ~NetworkAccess() = default;
};

} // namespace Ro3
