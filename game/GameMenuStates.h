#pragma once
// The game's menu screens in place of the engine's: the main menu refreshes
// the ad banners on every return, the track selection's "race" starts the
// race kind the player chose through the game's race starters.
#include "menu/LoginStates.h"
#include "menu/MenuStates.h"
#include "menu/OptionsStates.h"
#include "menu/StatePtMain.h"
#include "menu/VideoHelpStates.h"
#include "modestates/StateCredits.h"

namespace Ro3 {

class MenuMode;

class StateMenuMain : public Menu::StateMain {
    RO3_DECLARE_RTTI
public:
    // The engine main menu, then the banners and the skier ad closed and opened again.
    void OnActivation(StateMachineState* previous) override;
    // "cashgame" chooses the cash race; a game without a version hash (outside
    // TV and developer mode) must be updated first, any other (outside TV
    // mode) goes on into the cash games, through the login when logged out.
    void OnGuiEvent(GuiElement* element) override;
    virtual MenuMode* GetMenuMode() const;
};

// The main menu in a private tournament's context; the fetched tournament
// starts through the game's private-tournament race starter.
class StateMenuPtMain : public Menu::StatePtMain {
    RO3_DECLARE_RTTI
public:
    void StartPrivateTournament(int32_t tournamentId, const PrivateTournamentInfo& data) override;
};

// The credits; an edition whose "credits_message_zeb" is not empty (a
// missing entry reads as its key) shows them in two columns.
class StateMenuCredits : public Menu::StateCredits {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
};

// The login form; in a private tournament's context the nickname the
// tournament was started with is filled in.
class StateMenuLogin : public Menu::StateLogin {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
};

// The options menu; its "player" button reads as the avatar's sound volume text.
class StateMenuOptions : public Menu::StateOptions {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
};

// Its weather buttons are "weather0" (sun, 3), "weather1" (snow, 4) and
// "weather2" (ice, 2); the track "schl_vip" has no ice.
class StateMenuTrackSelection : public Menu::StateTrackSelection {
    RO3_DECLARE_RTTI
public:
    // The engine screen, then the stored weather's button selected (a weather
    // without a button becomes sun).
    void OnActivation(StateMachineState* previous) override;
    // "race" starts the race of the selected race type (training, qualifying,
    // video, TV) on the selected track and weather; the rest is the engine's.
    void OnGuiEvent(GuiElement* element) override;
    // A finished achievements fetch hands its lists to the achievement manager.
    void OnStatePopped(StateMachineState* popped) override;
    // The engine's choice; "schl_vip" has no ice, so ice there becomes sun.
    void SelectTrack(int32_t trackId) override;
    // In a video race, the weathers of the selected track that have a video
    // tournament show their marker ("tournament<i>") and carry the
    // tournament's id as the user id of "weather<i>".
    virtual void ShowTournamentMarkers();
};

// The same screen under a type of its own, for the video races.
class StateMenuTrackSelectionVideo : public StateMenuTrackSelection {
    RO3_DECLARE_RTTI
};

} // namespace Ro3
