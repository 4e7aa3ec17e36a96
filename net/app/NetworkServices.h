#pragma once
// Plugs the network layer into the application: the platform system's network
// object is a real Network, and creating it installs the application's network
// host, so protocols, sessions and transfers reach the running application.
namespace Ro3 {

// Sets the network hook of the service factories; done once at start-up by a
// static initialiser, and again by anyone who has emptied the hooks.
void InstallNetworkServices();

} // namespace Ro3
