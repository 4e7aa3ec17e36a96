/*
 * Pairs the game's globals state with a lookup by that same type, so the state made and the type
 * searched for have to change together; its activation runs the engine's part first and then makes
 * the skier resource.
 */
#include "game/LoadingMode.h"

#include "race/resources/SkierResource.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LoadingMode, "LoadingMode", LoadingModeBase);
RO3_IMPLEMENT_RTTI(StateLoadingGlobalResources, "StateLoadingGlobalResources", StateLoadingGlobals);

StateMachineState* LoadingMode::CreateLoadingGlobals() { return new StateLoadingGlobalResources(); }

StateLoadingGlobals* LoadingMode::GetLoadingGlobals()
{
    return dynamic_cast<StateLoadingGlobals*>(GetModeState(StateLoadingGlobalResources::TYPE));
}

void StateLoadingGlobalResources::OnActivation(StateMachineState* previous)
{
    StateLoadingGlobals::OnActivation(previous);
    CreateSkierResource();
}

Resource* StateLoadingGlobalResources::CreateSkierResource() { return new SkierResource(); }

} // namespace Ro3
