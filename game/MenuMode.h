#pragma once
// The game's menu mode: the engine menu with the game's own screens in place
// of the engine's (each found by the game's type, the engine class never
// registered), the video track selection beside them, and the skier ad HUD
// over every menu screen while the mode is active.
#include "menu/MenuModeBase.h"

namespace Ro3 {

class GuiDialog;

class MenuMode : public MenuModeBase {
    RO3_DECLARE_RTTI
public:
    MenuMode();

    // The engine's states (the replaced ones as the game's), then the video track selection.
    void Initialize() override;
    void OnActivation(StateMachineState* initialState) override;
    void OnDeactivation() override;

    // Opens "ad_menuback_skier" unless it is open.
    virtual void OpenSkierAdHud();
    virtual void CloseSkierAdHud();
    GuiDialog* GetSkierAdHud() const { return mSkierAdHud; }

#define RO3_GAME_MENU_REPLACED(X)                                                                          \
    X(Main)                                                                                                \
    X(PtMain)                                                                                              \
    X(Credits)                                                                                             \
    X(Options)                                                                                             \
    X(OptionsControl)                                                                                      \
    X(OptionsPlayer)                                                                                       \
    X(Play)                                                                                                \
    X(TrackSelection)                                                                                      \
    X(PtSelection)                                                                                         \
    X(Achievements)                                                                                        \
    X(Ranking)                                                                                             \
    X(PlayerStats)                                                                                         \
    X(Login)
#define RO3_GAME_MENU_DECLARE(Name)                                                                        \
    ModeState* Get##Name() override;                                                                       \
    StateMachineState* Create##Name() override;
    RO3_GAME_MENU_REPLACED(RO3_GAME_MENU_DECLARE)
#undef RO3_GAME_MENU_DECLARE

    virtual ModeState* GetTrackSelectionVideo();
    virtual StateMachineState* CreateTrackSelectionVideo();
    // The step into the cash games ("StateMenuStartCash").
    virtual ModeState* GetStartCash();
    virtual StateMachineState* CreateStartCash();
    virtual void GoToStartCash();

private:
    GuiDialog* mSkierAdHud;
};

} // namespace Ro3
