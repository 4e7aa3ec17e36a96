#pragma once
// What the multiplexed protocol tells the application about its link: opened,
// broken, closed. They carry nothing; the network mode states react to them.
#include "app/modes/Event.h"

namespace Ro3 {

class QelOpenedEvent : public Event {
    RO3_DECLARE_RTTI
};

class QelBadConnectionEvent : public Event {
    RO3_DECLARE_RTTI
};

class QelConnectionClosedEvent : public Event {
    RO3_DECLARE_RTTI
};

} // namespace Ro3
