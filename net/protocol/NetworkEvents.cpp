/*
 * Defines the run-time type records of the network events, each with its type name and base; a
 * session event's record names the network event as its base.
 */
#include "net/protocol/NetworkEvents.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(NetworkEvent, "Ro3.NetworkEvent", Event);
RO3_IMPLEMENT_RTTI(SessionEvent, "Ro3.SessionEvent", NetworkEvent);
RO3_IMPLEMENT_RTTI(ProtocolResponseEvent, "Ro3.ProtocolResponseEvent", Event);
RO3_IMPLEMENT_RTTI(ProtocolResponseDoneEvent, "Ro3.ProtocolResponseDoneEvent", Event);
RO3_IMPLEMENT_RTTI(ProtocolEvent, "Ro3.ProtocolEvent", Event);
RO3_IMPLEMENT_RTTI(UserLoggedInEvent, "Ro3.UserLoggedInEvent", Event);
RO3_IMPLEMENT_RTTI(UserLoggedOutEvent, "Ro3.UserLoggedOutEvent", Event);

} // namespace Ro3
