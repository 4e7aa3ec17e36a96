#pragma once
// What the settings objects read of the running program: the game's
// configuration (the edition's avatar counts, the tracks' ski presets and
// names) and the calendar clock that seeds a random look. The running
// application supplies them unless another environment is installed; its
// clock stands at the second of its "-lookseed" option when given.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class GameAppConfig;

// The edition's avatar counts, each at least 1; the default dress -1 when none.
struct AvatarCounts {
    int32_t dressCount = 1;
    int32_t skiDesignCount = 1;
    int32_t helmetDesignCount = 1;
    int32_t defaultDress = -1;
};

class SettingsEnvironment {
public:
    virtual ~SettingsEnvironment() = default;
    // The game's configuration, or null.
    virtual GameAppConfig* GetConfig() = 0;
    // The calendar time in seconds.
    virtual int64_t GetCalendarSeconds() = 0;

    // Read from the configuration; counts below 1 (or none at all) count as 1.
    AvatarCounts GetAvatarCounts();
    // The configuration's name of the track id; empty when unknown.
    String GetTrackName(int32_t trackId);

    // The installed environment, else the running application's.
    static SettingsEnvironment& Get();
    // Installs an environment (not owned); null goes back to the application's.
    static void Install(SettingsEnvironment* environment);
};

} // namespace Ro3
