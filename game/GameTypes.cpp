/*
 * Keeps a fixed table of type names with their bases and checks by name which of them the runtime
 * type registry knows. The count walks the table and looks up the name of each row; the bases and
 * flags play no part in it. Names are plain strings, so a type renamed in its class must be
 * renamed here too or it counts as missing.
 */
#include "game/GameTypes.h"

#include "core/objects/Rtti.h"
#include "core/system/Log.h"
#include "core/text/String.h"

namespace Ro3 {

// The table is built on the first call and shared by reference afterwards, so it is ready even for
// a caller that runs during static initialisation.
const std::vector<GameTypeRecord>& GetGameTypeRecords()
{
    // A chain of bases runs from row to row: StateMenuTrackSelectionVideo,
    // StateMenuTrackSelection, Ro3.Menu::StateTrackSelection, then Ro3.Menu::StateProfile, which
    // has no row of its own. A base may stand below its derived type, as Physics.Material does for
    // MaterialP, so readers must not rely on the order.
    static const std::vector<GameTypeRecord> records = {
        {"Ro3.Menu::StateCredits", "Ro3.ModeStateBase", false},
        {"Ro3.Menu::StateTrackSelection", "Ro3.Menu::StateProfile", false},
        {"Ro3.Menu::StateAchievements", "Ro3.Menu::StateProfile", false},
        {"Ro3.Menu::StateAvatar", "Ro3.Menu::StateProfile", false},
        {"Ro3.Menu::StatePlay", "Ro3.Menu::StateAvatar", false},
        {"Ro3.Menu::StateOptions", "Ro3.Menu::StateProfile", false},
        {"Ro3.Menu::StateOptionsSound", "Ro3.ModeStateHelp", false},
        {"Ro3.Menu::StateOptionsControl", "Ro3.ModeStateHelp", false},
        {"Ro3.Menu::StateOptionsPlayer", "Ro3.Menu::StateAvatar", false},
        {"Ro3.Menu::StateOptionsGame", "Ro3.ModeStateHelp", false},
        {"Ro3.Menu::StatePtSelection", "Ro3.ModeStateBase", false},
        {"Ro3.Menu::StateLogin", "Ro3.ModeStateHelp", false},
        {"Ro3.Menu::StateMain", "Ro3.Menu::StateProfile", false},
        {"Ro3.AchievementManager", "Ro3.Object", false},
        {"Ro3.StateLoadingGlobals", "Ro3.StateLoading", false},
        {"Ro3.Appearance", "Ro3.Object", false},
        {"Ro3.Controls", "Ro3.Object", false},
        {"Ro3.GuiResource", "Ro3.Resource", false},
        {"MenuMode", "Ro3.MenuModeBase", false},
        {"StateMenuAchievements", "Ro3.Menu::StateAchievements", false},
        {"StateMenuCredits", "Ro3.Menu::StateCredits", false},
        {"StateMenuLogin", "Ro3.Menu::StateLogin", false},
        {"StateMenuStartCash", "Ro3.ModeStateBase", false},
        {"StateMenuMain", "Ro3.Menu::StateMain", false},
        {"StateMenuPtMain", "Ro3.Menu::StatePtMain", false},
        {"StateMenuOptions", "Ro3.Menu::StateOptions", false},
        {"StateMenuOptionsPlayer", "Ro3.Menu::StateOptionsPlayer", false},
        {"StateMenuOptionsControl", "Ro3.Menu::StateOptionsControl", false},
        {"StateMenuPlay", "Ro3.Menu::StatePlay", false},
        {"StateMenuPtSelection", "Ro3.Menu::StatePtSelection", false},
        {"StateMenuTrackSelection", "Ro3.Menu::StateTrackSelection", false},
        {"StateMenuTrackSelectionVideo", "StateMenuTrackSelection", false},
        {"LoadingMode", "Ro3.LoadingModeBase", false},
        {"StateLoadingGlobalResources", "Ro3.StateLoadingGlobals", false},
        {"ParticleResource", "Ro3.Resource", false},
        {"SkierResource", "Ro3.Resource", false},
        {"SkierShadow", "Ro3.Object", false},
        {"TrackResource", "Ro3.Resource", false},
        {"AchievementManagerQV", "Ro3.AchievementManager", false},
        {"AppearanceSettings", "Ro3.Appearance", true},
        {"ControlSettings", "Ro3.Controls", true},
        {"SkierAppearance", "Ro3.Object", true},
        {"SkiSettings", "Ro3.Object", true},
        {"MaterialP", "Physics.Material", false},
        {"GameProtocol", "Ro3.HttpProtocol", false},
        {"Physics.Material", "Ro3.Object", true},
    };
    return records;
}

// Returns 0 when each listed name is found. A missing type does not end the loop, so one call logs
// them all. The result holds for the types registered at the moment of the call.
int32_t CountMissingGameTypes()
{
    int32_t missing = 0;
    for (const GameTypeRecord& record : GetGameTypeRecords()) {
        if (Rtti::Find(record.name) == nullptr) {
            LogDebug("game type '%s' not built yet", record.name);
            ++missing;
        }
    }
    return missing;
}

} // namespace Ro3
