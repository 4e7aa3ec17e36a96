/*
 * Opens the HTTP protocol in mode 1 and turns pushed packets into events for the host. The
 * packet's "command" value picks the event: two names are matched here, and any other is offered
 * to the push table before it is logged as unknown.
 */
#include "net/protocol/GameProtocol.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/ProtocolPacket.h"
#include "net/protocol/PushEvents.h"
#include "net/records/CashPushEvents.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GameProtocol, "GameProtocol", HttpProtocol);

void GameProtocol::OpenDefault()
{
    Open(1);
}

void GameProtocol::CreatePushEvent(ProtocolPacket* packet)
{
    if (packet == nullptr || !packet->HasKey("command")) {
        LogErrorTo(gLogNetwork, "GameProtocol::CreatePushEvent() command name missing!");
        return;
    }
    const std::wstring command = packet->GetValue("command");
    NetworkHost* host = GetNetworkHost();
    if (command == L"update") {
        // Lives on the stack, so it is gone once HandleEvent returns; a handler must not keep the
        // pointer. Without a host the event is built and dropped.
        CashPushEventUpdate event(*packet);
        if (host != nullptr)
            host->HandleEvent(&event);
    } else if (command == L"gameavailable") {
        CashPushEventGameAvailable event(*packet);
        if (host != nullptr)
            host->HandleEvent(&event);
    } else if (std::unique_ptr<QelPushEvent> event = CreateTablePushEvent(*packet)) {
        // The pushes of the session's answers (friend matches, messages...).
        if (host != nullptr)
            host->HandleEvent(event.get());
    } else {
        LogErrorW(L"GameProtocol::CreateCashEvent() unknown command: '%ls'", command.c_str());
    }
}

} // namespace Ro3
