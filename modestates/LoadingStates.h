#pragma once
// The loading states of the loading mode. Each walks through the load levels
// on its updates, starting at level 0 on every activation:
//   0  the resource manager prepares every new resource (starts its loads);
//   1  waits until every load has finished; when one failed, the state's
//      OnLoadFailed decides: a mode's loading goes back to the menu, which
//      names the file, and the GUI's or the globals' (without which there is
//      no menu) ends the program with a message naming it;
//   2  every prepared resource builds its content, then at once
//   3  InitScene (a failure shuts the program down with code -1);
//   4  waits until the background task manager is idle (that update goes no
//      further up the stack);
//   5  OnLoaded, on every update from then on.
#include "app/modes/ModeState.h"
#include "core/text/String.h"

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
    // Some load failed (file: the first that did): true when the state dealt
    // with it, which ends this loading; false builds with what loaded.
    virtual bool OnLoadFailed(const String& file);
    // The owning loading mode, or null.
    virtual LoadingModeBase* GetMode() const;

    int32_t GetLoadLevel() const { return mLoadLevel; }

protected:
    StateLoading();

private:
    void SetLevel(int32_t level);

    int32_t mLoadLevel;
    // A failed load ended this loading: later updates do nothing.
    bool mAbandoned;
};

// Loads the GUI: the GUI system's scene preparation, then the loading screen
// is shown and the global resources follow.
class StateLoadingGui : public StateLoading {
    RO3_DECLARE_RTTI
public:
    bool InitScene() override;
    void OnLoaded() override;
    // Without the GUI there is no menu: the program ends with a message.
    bool OnLoadFailed(const String& file) override;
};

// Loads a mode: its scene set-up, then the loading state is popped, the mode
// opened (unless it is open) and its after-load hook called.
class StateLoadingMode : public StateLoading {
    RO3_DECLARE_RTTI
public:
    StateLoadingMode();
    bool InitScene() override;
    void OnLoaded() override;
    // The mode is not opened: the loading state is popped and the
    // application takes the player back to the menu.
    bool OnLoadFailed(const String& file) override;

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
    // Without the global resources the menu cannot open: the program ends
    // with a message.
    bool OnLoadFailed(const String& file) override;
};

} // namespace Ro3
