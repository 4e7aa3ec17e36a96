/*
 * Registers the network library's factories with the application and turns a "host:port" text into
 * a protocol that is already opening. The registration runs during static initialisation, so
 * GetServiceFactories must work before main starts.
 */
#include "net/mux/MuxServices.h"

#include "app/application/ServiceFactories.h"
#include "core/system/Log.h"
#include "net/mux/LocalTcpListener.h"
#include "net/mux/QelProtocol.h"

#include <cstdlib>
#include <string>

namespace Ro3 {

void InstallMuxServices()
{
    // Plain assignments, so a repeated call just sets the same two hooks again.
    ServiceFactories& factories = GetServiceFactories();
    factories.defaultProtocol = []() -> ProtocolAccess* { return new QelProtocol(); };
    factories.localListener = []() -> LocalListenerAccess* { return new LocalTcpListener(); };
}

QelProtocol* CreateDeveloperMuxProtocol(bool developer, const String& address)
{
    if (!developer || address.IsEmpty())
        return nullptr;
    const std::string text(address.GetText(), static_cast<size_t>(address.GetLength()));
    const size_t colon = text.rfind(':');
    // The last colon divides the text, with a host before it and one to five characters after it:
    // "host:65535" passes, "host:" and "host:123456" do not.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size() || colon + 6 < text.size()) {
        LogError("muxserver: '%s' is not host:port", text.c_str());
        return nullptr;
    }
    int32_t port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            LogError("muxserver: '%s' is not host:port", text.c_str());
            return nullptr;
        }
        // Five digits give at most 99999, which cannot overflow; the range test below rejects the
        // rest, and port 0.
        port = port * 10 + (text[i] - '0');
    }
    if (port < 1 || port > 65535) {
        LogError("muxserver: port %d out of range", port);
        return nullptr;
    }
    const String host(text.substr(0, colon).c_str());
    LogInfo("muxserver: the multiplexed protocol to %s:%d replaces the game's", host.GetText(), port);
    auto* protocol = new QelProtocol();
    protocol->SetServer(host, port, port, String("0"));
    protocol->SetServerLocked(true);
    protocol->Open(1);
    return protocol;
}

namespace {

// Every program links the network library whole, so this runs in each of them.
const bool gMuxServicesInstalled = (InstallMuxServices(), true);

} // namespace

} // namespace Ro3
