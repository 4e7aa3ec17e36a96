#pragma once
// The sponsor pictures at start-up: "splash1", "splash2", ... from the GUI
// ads of the advertising profile, each fading in, staying and fading out,
// until no picture is left or (when skipping is allowed) the player presses
// a key; then the application closes the splash and opens the loading mode.
// Every picture shown is counted in the GUI ad statistics from the moment it
// is loaded until the next picture is looked up or the mode closes.
#include "app/modes/Mode.h"

#include <cstdint>
#include <memory>

namespace Ro3 {

class AdStatsGuiAccess;
class ScreenImage;

class SplashMode : public Mode {
    RO3_DECLARE_RTTI
public:
    SplashMode();
    ~SplashMode() override;

    // Registers the init, loading and fading states.
    void Initialize() override;
    // Starts at the init state with nothing shown; skipping is allowed
    // unless the configuration's splash element says otherwise.
    void OnActivation(StateMachineState* initialState) override;
    // Stops the statistics of the picture on screen and drops it.
    void OnDeactivation() override;
    // When skipping is allowed, any key closes the splash (taken).
    bool HandleEvent(Event* event) override;
    // The picture only: the splash has no dialogs.
    void Draw() override;

    void SetAlpha(float alpha);
    // Looks up the next picture and loads it; false when there is none.
    bool LoadNextSplash();
    // Asks the application to close the splash and open the loading mode.
    void Close();

    ScreenImage* GetScreenImage() const { return mScreenImage.get(); }
    int32_t GetShownCount() const { return mShownCount; }
    int32_t GetAdId() const { return mAdId; }
    bool IsSkipAllowed() const { return mAllowSkip; }

private:
    AdStatsGuiAccess* GetAdStats() const;

    std::unique_ptr<ScreenImage> mScreenImage;
    int32_t mShownCount;
    int32_t mAdId;
    bool mAllowSkip;
};

// Registers the splash mode's factory with the application's service table.
void InstallSplashModeFactory();

} // namespace Ro3
