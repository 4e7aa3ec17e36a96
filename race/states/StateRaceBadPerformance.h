#pragma once
// The game's warning that the machine draws the race too slowly: the race
// pauses behind the "race_badperformance" dialog, whose "menu" button leaves
// the race for the menu. The game's race mode registers it; nothing changes
// to it on its own.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class StateRaceBadPerformance : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    // "menu": the race mode's leave-to-menu hook, then the application opens
    // the menu (which closes the race); other buttons as the base handles them.
    void OnGuiEvent(GuiElement* element) override;
};

} // namespace Ro3
