#pragma once
// The loading states of the loading mode. Each walks through the load levels
// on its updates, starting at level 0 on every activation:
//   0  the resource manager prepares every new resource (starts its loads);
//   1  waits until every load has finished (a failed one is only logged);
//   2  every prepared resource builds its content, then at once
//   3  InitScene (a failure shuts the program down with code -1);
//   4  waits until the background task manager is idle (that update goes no
//      further up the stack);
//   5  OnLoaded, on every update from then on.
#include "app/modes/ModeState.h"

#include <cstdint>

namespace Ro3 {

class LoadingModeBase;
class Mode;

class StateLoading : public ModeState {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kLoadedLevel = 5;

    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;

    virtual bool IsLoaded() const { return mLoadLevel == kLoadedLevel; }
    virtual bool InitScene() = 0;
    virtual void OnLoaded() = 0;
    // The owning loading mode, or null.
    virtual LoadingModeBase* GetMode() const;

    int32_t GetLoadLevel() const { return mLoadLevel; }

protected:
    StateLoading();

private:
    void SetLevel(int32_t level);

    int32_t mLoadLevel;
};

// Loads the GUI: the GUI system's scene preparation, then the loading screen
// is shown and the global resources follow.
class StateLoadingGui : public StateLoading {
    RO3_DECLARE_RTTI
public:
    bool InitScene() override;
    void OnLoaded() override;
};

// Loads a mode: its scene set-up, then the loading state is popped, the mode
// opened (unless it is open) and its after-load hook called.
class StateLoadingMode : public StateLoading {
    RO3_DECLARE_RTTI
public:
    StateLoadingMode();
    bool InitScene() override;
    void OnLoaded() override;

    virtual void SetMode(Mode* mode) { mMode = mode; }
    Mode* GetLoadedMode() const { return mMode; }

private:
    Mode* mMode;
};

// Loads a race mode, then tells the loading mode the race is loaded.
class StateLoadingRace : public StateLoadingMode {
    RO3_DECLARE_RTTI
public:
    void OnLoaded() override;
};

// Loads the global resources behind the start-up screen: the menu's
// background, then the application opens its first mode.
class StateLoadingGlobals : public StateLoading {
    RO3_DECLARE_RTTI
public:
    bool InitScene() override;
    void OnLoaded() override;
};

} // namespace Ro3
