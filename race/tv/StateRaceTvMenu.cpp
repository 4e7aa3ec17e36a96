/*
 * Opens the TV menu and turns its buttons into a program shutdown or a new capture job. Activation
 * stops a running capture before it shows the dialog. The batch path takes track, weather and
 * tournament from the mode, so without a TV mode it does nothing.
 */
#include "race/tv/StateRaceTvMenu.h"

#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"
#include "race/tv/RaceTvMode.h"
#include "race/tv/StateRaceTvGetGhost.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateRaceTvMenu, "StateRaceTvMenu", StateRaceTvMode);

void StateRaceTvMenu::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (RaceTvMode* mode = GetTvMode())
        mode->StopCapture();
    GuiDialog* menu = OpenMainDialog("tvmenu", -1, -1, false);
    if (menu == nullptr) {
        LogError("StateRaceTvMenu: dialog 'tvmenu' missing");
        return;
    }
    PlaceDialog(menu, 0, 2, 0.0f);
}

void StateRaceTvMenu::StartBatch()
{
    RaceTvMode* mode = GetTvMode();
    if (mode == nullptr)
        return;
    const int32_t tournament = mode->GetRaceExtra();
    auto* job = new StateRaceTvGetGhost(RaceTvMode::MakeImagePrefix(mode->GetTrackId(), tournament, 1),
                                        RaceTvMode::kFramesPerSecond, RaceTvMode::kSubFrames, tournament);
    // The request must be in the job before NextJob runs, because a job sends its batch when it is
    // activated and NextJob may activate this one.
    job->AddGhostCommand(L"1", mode->GetTrackId(), mode->GetWeatherId());
    mode->QueueJob(job);
    mode->NextJob();
}

void StateRaceTvMenu::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr)
        return;
    const String& id = element->GetId();
    if (id == "exit") {
        if (System* system = GetSystem())
            system->Shutdown(0, "%s", "");
        return;
    }
    if (id == "batch") {
        StartBatch();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Ro3
