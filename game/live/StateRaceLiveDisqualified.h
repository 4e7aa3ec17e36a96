#pragma once
// The online race's disqualification: a broadcast client first ends the
// race's TV broadcast (the last block, the final block with the run's finish
// state, "tvconnectionstop") behind the "networkbox" before the box of the
// race menus' state shows; a refused or lost end shows the network boxes
// ("retry" sends it again, "cancel" opens the main menu). The restart key
// (control 8) starts again: in a race other than training with a new server
// game when the last one has run out or the game broadcasts, else from the
// start house.
#include "race/menus/StateDisqualified.h"

namespace Ro3 {

class CommandBatch;
class RaceLiveMode;

class StateRaceLiveDisqualified : public StateDisqualified {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    bool HandleEvent(Event* event) override;
    void OnGuiEvent(GuiElement* element) override;

    RaceLiveMode* GetLiveMode() const;
    bool IsBroadcastEndPending() const { return mEndPending; }

protected:
    virtual bool SendBatch(CommandBatch* batch);

private:
    void ShowBox(const String& box, const String& message);

    bool mEndPending = false;
};

} // namespace Ro3
