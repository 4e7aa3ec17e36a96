#pragma once
// The options pages: the options menu ("optionsmenu"), the five sound
// volumes ("optionssound", one slider each) and the game switches
// ("optionsgame", one check box per switch of the profile's "gameoptions").
// Values are stored in the active profile as they change; "back" saves the
// profile store.
#include "menu/MenuStates.h"

namespace Ro3 {
namespace Menu {

class StateOptions : public StateProfile {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // The options menu has no help button.
    void ShowHelpButton() override {}
};

class StateOptionsSound : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

protected:
    // The sliders show the profile's five volumes.
    void ShowVolumes();
    // The global volume goes to the sound renderer, half the music volume to the menu music.
    void ApplyVolumes(bool global, bool music);
};

class StateOptionsGame : public ModeStateHelp {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
};

} // namespace Menu
} // namespace Ro3
