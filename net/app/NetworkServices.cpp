#include "net/app/NetworkServices.h"

#include "app/application/ServiceFactories.h"
#include "net/app/ApplicationNetworkHost.h"
#include "net/protocol/Network.h"

namespace Ro3 {

void InstallNetworkServices()
{
    GetServiceFactories().network = []() -> NetworkAccess* {
        SetNetworkHost(&GetApplicationNetworkHost());
        return new Network();
    };
}

namespace {

// Every program links the network library whole, so this runs in each of them.
const bool gNetworkServicesInstalled = (InstallNetworkServices(), true);

} // namespace

} // namespace Ro3
