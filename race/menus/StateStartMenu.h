#pragma once
// The race's own menu between runs: the race kind, the track and weather, the
// player's name and flag, the ghost menu as a sub-menu, the start of the run
// and the way back to the main menu. A changed skier appearance is stored in
// the profile (and, logged in, on the server) before the menu is left.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateHelp.h"

#include <cstdint>

namespace Ro3 {

class Appearance;
class GuiDialog;
class RaceModeBase;

class StateStartMenu : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    StateStartMenu();

    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnResume(StateMachineState* popped) override;
    void OnGuiEvent(GuiElement* element) override;

    virtual RaceModeBase* GetMode() const;
    virtual bool GetGhostChanged() const;
    virtual void SetGhostChanged(bool changed);
    virtual void ShowTrackBox();
    virtual void ShowProfileBox();
    virtual void StartRace();
    virtual void OpenMainMenu();
    virtual bool OpenSubMenu(int32_t index);
    virtual void CloseSubMenu(int32_t index);
    virtual void PushGhostMenu();
    virtual bool PopGhostMenu();
    virtual bool IsGhostMenuOnTop() const;
    virtual bool OpenGhostMenuAtStart() const { return true; }
    // True when a property request was pushed.
    virtual bool SaveAppearance();

    int32_t GetOpenSubMenu() const { return mSubMenu; }
    const String& GetLeaveButton() const { return mLeaveButton; }

private:
    int32_t mSubMenu;
    String mSubMenuButton;
    GuiDialog* mSubDialog;
    Ptr<Appearance> mAppearance;
    String mLeaveButton;
};

} // namespace Ro3
