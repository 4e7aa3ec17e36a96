/*
 * Answers the application configuration's questions by asking the application at call time, either
 * its active profile or a menu mode among the open modes, and caches no answer between calls.
 */
#include "app/application/ApplicationConfigHost.h"

#include "app/application/Application.h"
#include "app/application/MenuModeAccess.h"
#include "app/application/ProfileAccess.h"
#include "app/modes/Mode.h"

namespace Ro3 {

bool ApplicationConfigHost::CheckTrackScene(int32_t&, String&, const String&) { return true; }

bool ApplicationConfigHost::GetSelectedTrack(String& trackName, int32_t& raceType)
{
    ProfileAccess* profile = mApplication.GetActiveProfile();
    // Both outputs stay untouched when no profile is active.
    if (profile == nullptr)
        return false;
    trackName = profile->GetSelectedTrack();
    raceType = profile->GetSelectedRaceType();
    return true;
}

bool ApplicationConfigHost::FindTournament(int32_t trackId, int32_t kind)
{
    // The first open menu mode decides; modes above it are not asked.
    for (int32_t i = 0; i < mApplication.GetOpenModeCount(); ++i)
        if (auto* menu = dynamic_cast<MenuModeAccess*>(mApplication.GetOpenMode(i)))
            return menu->FindTournament(trackId, kind);
    return false;
}

} // namespace Ro3
