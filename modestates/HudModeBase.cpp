/*
 * Registers two display states with the mode and switches between them. Initialize takes the
 * states from virtual factories and the GoTo methods look them up again by type, so a switch
 * before Initialize finds nothing to change to. The hidden flag is separate from the current
 * state: setting one leaves the other alone.
 */
#include "modestates/HudModeBase.h"

#include "app/modes/ModeGuiStack.h"

namespace Ro3 {

namespace Hud {
RO3_IMPLEMENT_RTTI(StateHudRacing, "Ro3::Hud.StateHudRacing", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHudHidden, "Ro3::Hud.StateHudHidden", ModeStateBase);
} // namespace Hud

RO3_IMPLEMENT_RTTI(HudModeBase, "Ro3.HudModeBase", Mode);

HudModeBase::HudModeBase() : mHidden(false) {}

void HudModeBase::Initialize()
{
    Mode::Initialize();
    RegisterState(CreateHudHidden());
    RegisterState(CreateHudRacing());
}

void HudModeBase::Draw()
{
    if (!mHidden)
        DrawAlways();
}

void HudModeBase::OnActivation(StateMachineState* initialState)
{
    Mode::OnActivation(initialState);
    if (initialState == nullptr)
        GoToHudHidden();
}

void HudModeBase::OnDeactivation() { Mode::OnDeactivation(); }

void HudModeBase::EmptyHook() {}

// The call names the base class because a plain Draw() would re-enter HudModeBase::Draw and
// recurse while the flag is clear.
void HudModeBase::DrawAlways() { Mode::Draw(); }

void HudModeBase::SetHidden(bool hidden) { mHidden = hidden; }

StateMachineState* HudModeBase::CreateHudHidden() { return new Hud::StateHudHidden(); }
StateMachineState* HudModeBase::CreateHudRacing() { return new Hud::StateHudRacing(); }
ModeState* HudModeBase::GetHudHidden() { return GetModeState(Hud::StateHudHidden::TYPE); }
ModeState* HudModeBase::GetHudRacing() { return GetModeState(Hud::StateHudRacing::TYPE); }

void HudModeBase::GoToHudHidden()
{
    // When the lookup yields null, the current state simply stays.
    if (ModeState* state = GetHudHidden())
        ChangeState(state);
}

void HudModeBase::GoToHudRacing()
{
    if (ModeState* state = GetHudRacing())
        ChangeState(state);
}

} // namespace Ro3
