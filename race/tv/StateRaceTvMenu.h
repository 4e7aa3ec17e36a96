#pragma once
// The TV mode's menu ("tvmenu"): "batch" queues a capture job of the track's
// best run and starts it, "exit" ends the program. Entering it ends a capture.
#include "race/tv/StateRaceTvMode.h"

namespace Ro3 {

class StateRaceTvMenu : public StateRaceTvMode {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    // Queues the job of the track's best run and starts the next job.
    virtual void StartBatch();
};

} // namespace Ro3
