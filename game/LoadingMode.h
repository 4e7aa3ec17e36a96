#pragma once
// The game's loading mode: the engine loading mode with the game's six-frame
// loading symbol and a globals state that also loads the skier's content
// once, behind the first loading screen.
#include "modestates/LoadingModeBase.h"
#include "modestates/LoadingStates.h"

namespace Ro3 {

class Resource;

class LoadingMode : public LoadingModeBase {
    RO3_DECLARE_RTTI
public:
    StateMachineState* CreateLoadingGlobals() override;
    StateLoadingGlobals* GetLoadingGlobals() override;
    String GetAnimationShapePattern() const override { return "loading%d_shape"; }
    int32_t GetAnimationFrameCount() const override { return 6; }
    float GetAnimationSymbolSize() const override { return 0.1f; }
};

// The globals state of the game: its activation also makes the skier
// resource, which registers itself and loads with the other global resources.
class StateLoadingGlobalResources : public StateLoadingGlobals {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    // The skier's resource, which registers itself with the resource manager.
    virtual Resource* CreateSkierResource();
};

} // namespace Ro3
