#include "chat/RosterChangedEvent.h"

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(RosterChangedEvent, "Ro3.Xmpp::RosterChangedEvent", Event);

} // namespace Xmpp
} // namespace Ro3
