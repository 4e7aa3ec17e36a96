#pragma once
// Handed to the application whenever the roster changed, so that the open
// modes refresh their chat buttons and rows. Entries changed is true when
// contacts were added, removed, replaced or updated; false when only a
// message or a picture arrived.
#include "app/modes/Event.h"

namespace Ro3 {
namespace Xmpp {

class RosterChangedEvent : public Event {
    RO3_DECLARE_RTTI
public:
    explicit RosterChangedEvent(bool entriesChanged) : mEntriesChanged(entriesChanged) {}
    bool AreEntriesChanged() const { return mEntriesChanged; }

private:
    bool mEntriesChanged;
};

} // namespace Xmpp
} // namespace Ro3
