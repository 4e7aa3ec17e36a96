#pragma once
// The online race's form that stores a run in the profile: the race menus'
// save form; with no run handed to it, the player's own run of this race.
#include "race/menus/StateSaveRace.h"

namespace Ro3 {

class StateRaceLiveSaveRace : public StateSaveRace {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    // The player's own record as text; false (empty text) without a player's run.
    virtual bool GetPlayerRaceText(String& text);
};

} // namespace Ro3
