#pragma once
// The menu screens on the way from the main menu to a race: the main menu,
// the play menu and the track and weather selection. The game derives its own
// screens from them (its track selection adds the "race" button).
#include "menu/StateAvatar.h"
#include "menu/StateProfile.h"
#include "modestates/ModeStateBase.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

// The owning menu mode of a state, or null.
MenuModeBase* OwningMenu(const StateMachineState* state);

// The main menu ("mainmenu"): "play", "credits", "options", "help", "exit".
class StateMain : public StateProfile {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    // Appends "tv" to the version once TV mode is switched on.
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;
    // The main menu has no help button and no profile dialog.
    void ShowHelpButton() override {}
    int32_t GetProfileType() override { return 0; }
    virtual void OpenMenuDialog();
    // After a mode whose files did not load, a message box names the file in
    // the menu's place; its "okay" brings the menu back.
    virtual void ShowLoadFailure();
    // After a start that found the player file damaged and kept it aside, a
    // message box names the kept file in the menu's place, once.
    virtual void ShowDamagedProfile();
    bool IsShowingLoadFailure() const { return mShowingLoadFailure; }
    // "v1.%02d": the number after the game name in the version hash, plus 1
    // ("Ski.7.x" gives "v1.08"); 0 without a version hash.
    virtual std::wstring GetVersionText();

private:
    bool mVersionShown = false;
    bool mShowingLoadFailure = false;
};

// The play menu ("playmenu"): "training" chooses the training race and goes
// to the track selection; the online races ("qualify", "challenge",
// "privatetournament", "playonline") go online first when the player is not
// logged in; "player" opens the player options, "back" the main menu.
class StatePlay : public StateAvatar {
    RO3_DECLARE_RTTI
public:
    // "playmenu", then the preview's dialog "playmenu_model" beside it (its
    // turn buttons and name without captions) and the HUD "ad_playermodel".
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    // The profile's own avatar is shown after a switch that stayed on the page.
    void OnProfileSwitched(Profile* oldProfile, Profile* newProfile) override;
    GuiDialog* GetModelDialog() const { return mModelDialog; }
    // "achievements" fetches the achievement configuration when this run has
    // none, then the player's achievements when they are due, then opens the
    // achievements page.
    void OnGuiEvent(GuiElement* element) override;
    // After a fetch of the achievements page that did not fail, the next step
    // toward the page.
    void OnStatePopped(StateMachineState* popped) override;
    int32_t GetProfileType() override { return 3; }
    // The profile buttons, then "online"/"offline"/"ptbrowser" by the login
    // and the edition, and the online races off when the edition has none.
    void UpdateProfileButtons() override;

private:
    // The player's achievements when they are due, else the page.
    void ShowAchievements(MenuModeBase* menu);
    // "playonline" for a player already online: a box says under which nick.
    void ShowAlreadyOnline();

    GuiDialog* mModelDialog = nullptr;
    bool mShowingOnline = false;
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
    // 2 for a video race, else 1 (the short profile dialog).
    int32_t GetProfileType() override;
    // The type's name, followed by "_Video" while the race type is the video
    // race (its help box is the video page's).
    String GetStateName() const override;
    // The choices made here are saved with the profile store on leaving.
    void OnDeactivation(StateMachineState* next) override;
    void OnGuiEvent(GuiElement* element) override;

    // Enables the available tracks' buttons, fixes the selection, selects its
    // button; true when the selected track is configured ("race" is enabled then).
    virtual bool FillTrackList(GuiDialog* dialog);
    // Selects the stored weather's button (an unnamed weather becomes sun),
    // hides the tournament marks and, for the video race, shows those of the
    // selected track.
    virtual void FillWeatherList();
    // With the video race and a logged-in protocol: the image "tournament" +
    // weather name is shown for every video tournament of the start-video
    // state on the selected track, and its id is kept under the weather name.
    virtual void ShowVideoTournaments();
    // Hides the image "tournament_" + user id of every "weather" element.
    virtual void HideTournamentMarks();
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
    // The video tournament kept for the weather name, -1 none.
    int32_t GetVideoTournament(const String& weatherName) const;

private:
    GuiDialog* mInfoDialog;
    // Weather name to video tournament id, of the selected track only.
    std::map<std::string, int32_t> mVideoTournaments;
};

} // namespace Menu
} // namespace Ro3
