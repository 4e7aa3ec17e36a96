#pragma once
// The step from the play menu into the cash games: once the menu has drawn
// its frame, the application opens the cash mode (its lobby), which closes
// the menu. When the cash mode cannot be set up (no cash track in this
// edition), a box says so and its "okay" goes back to the play menu.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class StateMenuStartCash : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;

    // Opens the cash mode; false when it could not be set up. The game's
    // application does it; a test may stand in.
    virtual bool OpenCashMode();

private:
    bool mStartPending = false;
};

} // namespace Ro3
