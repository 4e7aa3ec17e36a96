#include "race/hud/HudMode.h"
#include "race/mode/RaceMode.h"
#include "race/states/StateStarting.h"

namespace Ro3 {

Mode* RaceMode::CreateHudMode() { return new HudMode(this); }

StateMachineState* RaceMode::CreateStateStarting()
{
    auto* starting = new StateStarting();
    starting->SetCountdownLength(3.0);
    return starting;
}

} // namespace Ro3
