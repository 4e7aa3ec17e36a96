#pragma once
// The game's protocol: the HTTP protocol, opened in mode 1, which also turns
// pushed packets into the money races' push events.
#include "net/protocol/HttpProtocol.h"

namespace Ro3 {

class ProtocolPacket;

class GameProtocol : public HttpProtocol {
    RO3_DECLARE_RTTI
public:
    virtual void OpenDefault();
    // "update" raises a balance update, "gameavailable" a game-available event,
    // handed to the host's event handling and destroyed; others are logged.
    virtual void CreatePushEvent(ProtocolPacket* packet);
};

} // namespace Ro3
