#pragma once
// The game's page of the player's private tournaments: five rows ("pt0" to
// "pt4", each with the track's name, the group's name, the weather's icon
// and the "race<i>" button), and the race start through the game's private
// tournament starter.
#include "menu/TournamentStates.h"

#include <cstdint>

namespace Ro3 {

class StateMenuPtSelection : public Menu::StatePtSelection {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kRows = 5;

    // The engine page, then its rows filled.
    void OnActivation(StateMachineState* previous) override;
    void StartPt(const PrivateTournamentInfo& tournament) override;
    virtual void ShowPt();
};

} // namespace Ro3
