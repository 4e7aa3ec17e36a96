#pragma once
// The online race's ghost list of the video menu: five rows over the mode's
// ghost records, each with the player's nick, the run's time ("live" for a
// record received from a broadcast while the game is a broadcast client,
// "-:--.---" for none) and the record's race icon.
#include "race/menus/GhostMenuStates.h"

#include <string>

namespace Ro3 {

class GuiDialog;
class RaceDataBase;
class RaceModeBase;

class StateRaceLiveGhostVideoMenu : public StateGhostVideoMenu {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kGhostRows = 5;

    void Refresh() override;

    // What a ghost row's "time" shows for a record.
    static std::wstring GhostRowTime(RaceDataBase* record, bool live);
    // Row index of the dialog: "name", "time" and "racemode" of the record.
    static void ShowGhostRow(GuiDialog* dialog, int32_t index, RaceDataBase* record, RaceModeBase* mode);
    // Whether the record came from a followed broadcast (its player is
    // followed) while the game is a broadcast client.
    static bool IsLiveRecord(RaceDataBase* record, RaceModeBase* mode);
};

} // namespace Ro3
