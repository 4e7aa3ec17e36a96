#pragma once
// A batch of server commands as the statistics sending fills it; the network
// subsystem's batch implements it with its own statistics commands.
#include "core/text/String.h"

namespace Ro3 {

class CommandBatchAccess {
public:
    virtual ~CommandBatchAccess() = default;
    // True when the batch holds a command with that name.
    virtual bool HasCommand(const String& name) = 0;
    // Appends a "stats_player" command (the batch owns it).
    virtual void AddStatsPlayer(const String& statistics, const String& edition, const String& installationId) = 0;
    // Appends a "stats_omra" command.
    virtual void AddStatsOmra(const String& statistics, const String& edition) = 0;
};

} // namespace Ro3
