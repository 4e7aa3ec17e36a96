#pragma once
// The main menu in a private tournament's context (the game was started for
// one private tournament and its player): first a box that explains the
// mode, then the menu "mainmenu_privatetournament", whose "play" logs the
// tournament's player in (or asks for the login) and fetches the
// tournament, which the game then starts.
#include "menu/MenuStates.h"

#include <cstdint>

namespace Ro3 {

class PrivateTournamentInfo;

namespace Menu {

class StatePtMain : public StateMain {
    RO3_DECLARE_RTTI
public:
    // The main menu's activation, then race type 8.
    void OnActivation(StateMachineState* previous) override;
    void OnStatePopped(StateMachineState* popped) override;
    void OnGuiEvent(GuiElement* element) override;
    // The mode's box on the first call; the menu proper afterwards.
    void OpenMenuDialog() override;
    // The game starts the race; nothing here.
    virtual void StartPrivateTournament(int32_t tournamentId, const PrivateTournamentInfo& data);

    GuiDialog* GetInfoBox() const { return mInfoBox; }
    bool IsInfoShown() const { return mInfoShown; }

private:
    // The tournament's player's profile made active; null when none exists.
    Profile* ActivateTournamentPlayer();

    GuiDialog* mInfoBox = nullptr;
    bool mInfoShown = false;
};

} // namespace Menu
} // namespace Ro3
