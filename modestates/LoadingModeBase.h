#pragma once
// The mode that loads behind a full-screen loading picture: at start-up the
// GUI and the global resources, later every mode that must be loaded before it
// opens (a race). Each job is a loading state (LoadingStates.h) that walks
// through the load levels. The mode keeps its loading screens by name, draws
// the current one while a state is active, counts the screen's banner in the
// GUI ad statistics while a state is entered, and picks the start-up screen's
// loading hint.
#include "app/application/LoadingModeAccess.h"
#include "app/modes/Mode.h"
#include "core/text/String.h"

#include <map>
#include <memory>
#include <string>

namespace Ro3 {

class LoadingScreen;
class StateLoadingGlobals;
class StateLoadingGui;
class StateLoadingRace;

class LoadingModeBase : public Mode, public LoadingModeAccess {
    RO3_DECLARE_RTTI
public:
    LoadingModeBase();
    ~LoadingModeBase() override;

    // Creates and registers the GUI, race and globals loading states.
    void Initialize() override;
    // The current screen's animation (while a state is active), then the states.
    void Update(double frameTime) override;
    // The current screen, when visible and a state is active.
    void Draw() override;
    // Pops; with no state left the current screen is told loading ended.
    void PopState() override;
    // Starts the GUI ad statistics of the current screen's banner slot.
    void OnStateEntered(StateMachineState* state) override;
    // Stops them.
    void OnStateLeaving(StateMachineState* state) override;

    virtual StateMachineState* CreateLoadingGui();
    virtual StateMachineState* CreateLoadingRace();
    virtual StateMachineState* CreateLoadingGlobals();
    virtual StateLoadingGui* GetLoadingGui();
    virtual StateLoadingRace* GetLoadingRace();
    virtual StateLoadingGlobals* GetLoadingGlobals();
    virtual void GoToLoadingGui();
    virtual void GoToLoadingGlobals();
    // Hands the mode to the race-loading state, changes to it and picks a hint.
    virtual void LoadMode(Mode* mode);
    // The named screen draws itself once, when there is one.
    virtual void DrawScreen(const String& name);
    // Makes (or remakes) the named screen: the GUI ad of that name or the
    // renderer's texture replacement gives the picture.
    virtual void CreateLoadingScreen(const String& name);
    // The named screen becomes the current one; null when there is none.
    virtual void SelectLoadingScreen(const String& name);
    // Shows the screen (with a hint), then loads the global resources.
    virtual void ShowLoadingScreen();
    // Called once the global resources are loaded; empty here.
    virtual void OnGlobalsLoaded();
    // Called when a race has been loaded and opened: the validation mode of a
    // validation start begins its run.
    virtual void OnLoadFinished();
    // The loading symbol: scene file, child-name format, frame count, speed
    // and size as a fraction of the view.
    virtual String GetBackgroundFile() const;
    virtual String GetAnimationShapePattern() const;
    virtual int32_t GetAnimationFrameCount() const;
    virtual float GetAnimationSpeed() const;
    virtual float GetAnimationSymbolSize() const;
    // The start-up screen takes its next hint from the active profile's
    // counter ("benchmark_message" in a benchmark run).
    virtual void ShowLoadingHint();

    // The application names the start-up screen: made and selected.
    void SetLoadingScreen(const String& dialogName) override;
    void SetStartupLoadingScreen(const String& dialogName) override;

    LoadingScreen* GetCurrentScreen() const { return mCurrentScreen; }
    LoadingScreen* FindScreen(const String& name) const;
    bool IsScreenVisible() const { return mVisible; }
    // Adopts a screen made elsewhere under the name (replacing one of that
    // name), with the GUI ad slot of its banner (-1 for none).
    void AddScreen(const String& name, std::unique_ptr<LoadingScreen> screen, int32_t adSlot);
    // The ad slot of the current screen, -1 when it has none.
    int32_t GetCurrentAdSlot() const { return mCurrentSlot; }

private:
    struct Screen {
        std::unique_ptr<LoadingScreen> screen;
        int32_t adSlot = -1;
    };
    std::map<std::string, Screen> mScreens;
    LoadingScreen* mCurrentScreen;
    int32_t mCurrentSlot;
    bool mVisible;
};

} // namespace Ro3
