#pragma once
// "stats_omra": the ad statistics text; once the server accepted it, the
// session clears the ad manager's statistics and the stored copy.
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

class CommandStatsOmra : public ProtocolCommand {
    RO3_DECLARE_RTTI
public:
    // The data is the statistics text as UTF-8; it travels decoded as wide text.
    CommandStatsOmra(const String& utf8Data, const String& edition);
    // The form with an owner, for the menu's ad-statistics sending state.
    CommandStatsOmra(StateMachineState* owner, const String& utf8Data, const String& edition);

private:
    void AddKeys(const String& utf8Data, const String& edition);
};

} // namespace Ro3
