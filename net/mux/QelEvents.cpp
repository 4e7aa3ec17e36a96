/*
 * Implements the run-time type information of the three link events, each derived directly from
 * Event.
 */
#include "net/mux/QelEvents.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(QelOpenedEvent, "Ro3.QelOpenedEvent", Event);
RO3_IMPLEMENT_RTTI(QelBadConnectionEvent, "Ro3.QelBadConnectionEvent", Event);
RO3_IMPLEMENT_RTTI(QelConnectionClosedEvent, "Ro3.QelConnectionClosedEvent", Event);

} // namespace Ro3
