/*
 * Keeps one process-wide host pointer, null until set, with no locking.
 */
#include "net/protocol/NetworkHost.h"

namespace Ro3 {

namespace {
NetworkHost* gNetworkHost = nullptr;
}

void SetNetworkHost(NetworkHost* host) { gNetworkHost = host; }

NetworkHost* GetNetworkHost() { return gNetworkHost; }

} // namespace Ro3
