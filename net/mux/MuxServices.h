#pragma once
// Plugs the multiplexed protocol and the developer listener into the
// application's factories (the default protocol of applications that supply
// none, and the listener of developer mode), and makes the protocol a
// developer can ask for on the command line in place of the game's own.
#include "core/text/String.h"

namespace Ro3 {

class QelProtocol;

// Sets the two hooks; done once at start-up by a static initialiser, and again
// by anyone who has emptied the hooks.
void InstallMuxServices();

// In developer mode with an address "host:port" (the option "muxserver"): a
// multiplexed protocol to that server, encrypted, already opening, whose
// server the application's own SetServer calls leave alone. Null otherwise
// (an address that is not host:port with a port of 1 to 65535 is logged).
QelProtocol* CreateDeveloperMuxProtocol(bool developer, const String& address);

} // namespace Ro3
