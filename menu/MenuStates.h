#pragma once
// The menu screens on the way from the main menu to a race: the main menu,
// the play menu and the track and weather selection. The game derives its own
// screens from them (its track selection adds the "race" button).
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>
#include <functional>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

// The owning menu mode of a state, or null.
MenuModeBase* OwningMenu(const StateMachineState* state);

// The base of the menu screens that show the player's profile. The profile
// dialog, its buttons and the appearance upload are not in this build yet;
// the screens derive from it so that the game's screens keep their place in
// the type hierarchy.
class StateProfile : public ModeStateHelp {
    RO3_DECLARE_RTTI
protected:
    StateProfile() = default;
};

// The base of the screens with the rotating avatar preview (not in this build yet).
class StateAvatar : public StateProfile {
    RO3_DECLARE_RTTI
protected:
    StateAvatar() = default;
};

// The main menu ("mainmenu"): "play", "credits", "options", "help", "exit".
class StateMain : public StateProfile {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // The main menu has no help button.
    void ShowHelpButton() override {}
    virtual void OpenMenuDialog();
};

// The play menu ("playmenu"): "training" chooses the training race and goes
// to the track selection, "back" to the main menu.
class StatePlay : public StateAvatar {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
};

// The track and weather selection ("trackselection" with a button
// "track_<id>" per track and "weather_<name>" per weather, beside the track
// information "trackselection_trackinfo" with its "picture" map). The choice
// is stored in the active profile as it is made.
class StateTrackSelection : public StateProfile {
    RO3_DECLARE_RTTI
public:
    // The longest SelectTrack waits for the track's pictures to load.
    static constexpr int32_t kPictureWaitMilliseconds = 5000;
    static constexpr int32_t kPictureWaitStepMilliseconds = 100;
    // What SelectTrack calls between two loader steps (sleeps unless a test replaces it).
    using Pause = std::function<void(int32_t milliseconds)>;
    static void SetPause(Pause pause);

    StateTrackSelection();
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    // Enables the available tracks' buttons, fixes the selection, selects its
    // button; true when the selected track is configured ("race" is enabled then).
    virtual bool FillTrackList(GuiDialog* dialog);
    virtual void FillWeatherList();
    virtual String GetMapImageName();
    virtual void ShowTrackInfo(int32_t trackId);
    virtual void ShowTrackPicture();
    // Configured and with a scene file.
    virtual bool IsTrackAvailable(int32_t trackId);
    // Stores an available track and shows its information, waiting (at most
    // kPictureWaitMilliseconds) for its pictures; an unavailable one gives a message.
    virtual void SelectTrack(int32_t trackId);
    virtual void SelectWeather(const String& weatherName);

    // The configured id of the selected track, -1 when it has none.
    int32_t GetSelectedTrackId() const;
    GuiDialog* GetInfoDialog() const { return mInfoDialog; }

private:
    GuiDialog* mInfoDialog;
};

} // namespace Menu
} // namespace Ro3
