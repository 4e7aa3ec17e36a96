#pragma once
// A dialog state with a help button: when the string table has a help text for
// the state ("helpbox_" and the state's name), activation opens the
// "helpbutton" dialog, and the button hands the name to the common mode, which
// shows the help box.
#include "modestates/ModeStateBase.h"

namespace Ro3 {

class ModeStateHelp : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

    // The name of the most derived type without its namespace prefix
    // ("StateMenuLogin" for "Ro3.StateMenuLogin").
    virtual String GetStateName() const;
    virtual bool IsHelpAllowed() const { return true; }
    virtual bool HasHelp() const { return true; }
    virtual void ShowHelpButton();

protected:
    ModeStateHelp() = default;
};

// The string-table text of the key; false when the key has none or no table is there.
bool LookUpString(std::wstring& out, const String& key);

} // namespace Ro3
