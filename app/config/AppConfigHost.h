#pragma once
// What the application configuration asks of the running application: whether
// a configured track can be offered (the application checks that its scene
// exists and may rename or renumber the track on the way), and the track and
// race type that the active player profile has selected.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class AppConfigHost {
public:
    virtual ~AppConfigHost() = default;
    // True when the track is offered; id and name are taken as the call leaves them.
    virtual bool CheckTrackScene(int32_t& id, String& name, const String& folder) = 0;
    // False when there is no active profile.
    virtual bool GetSelectedTrack(String& trackName, int32_t& raceType) = 0;
};

} // namespace Ro3
