#pragma once
// The running application's side of what the application configuration asks:
// whether a configured track is offered, the active profile's selected track
// and race type, and whether the menu runs a tournament of a kind on a track.
// The menu mode is asked at call time, among the open modes, so that neither a
// configuration nor this object keeps a pointer to a mode that may be closed
// and deleted meanwhile.
#include "app/config/AppConfigHost.h"
#include "app/config/TournamentFinder.h"

namespace Ro3 {

class Application;

class ApplicationConfigHost : public AppConfigHost, public TournamentFinder {
public:
    explicit ApplicationConfigHost(Application& application) : mApplication(application) {}

    // Every configured track is offered as the configuration names it: the
    // track pages check the track's scene themselves before they offer it.
    bool CheckTrackScene(int32_t& id, String& name, const String& folder) override;
    bool GetSelectedTrack(String& trackName, int32_t& raceType) override;
    // False while no open mode is a menu mode.
    bool FindTournament(int32_t trackId, int32_t kind) override;

private:
    Application& mApplication;
};

} // namespace Ro3
