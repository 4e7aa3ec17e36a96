#pragma once
// The running application's active profile, which the race mode's files read
// the player's choices from (track, weather, race type, camera, video size,
// ghosts); null without an application or a profile.
#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/system/SystemApplication.h"

namespace Ro3 {

inline ProfileAccess* RaceActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetActiveProfile() : nullptr;
}

} // namespace Ro3
