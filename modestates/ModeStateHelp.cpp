/*
 * Ties a state's help to one name taken from its runtime type. Activation uses that name to test
 * for a help text and opens the button when there is one; a press sends the same name to the
 * common mode. An override of GetStateName therefore changes both the key tested and the help box
 * requested.
 */
#include "modestates/ModeStateHelp.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/modes/Mode.h"
#include "app/system/System.h"
#include "app/text/StringTable.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ModeStateHelp, "Ro3.ModeStateHelp", ModeStateBase);

bool LookUpString(std::wstring& out, const String& key)
{
    out.clear();
    System* system = GetSystem();
    StringTable* table = system != nullptr ? system->GetStringTable() : nullptr;
    if (table == nullptr)
        return false;
    return table->GetString(out, key);
}

// The base must run first because it closes all dialogs, and a button opened before it would
// vanish.
void ModeStateHelp::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (HasHelp())
        ShowHelpButton();
}

String ModeStateHelp::GetStateName() const
{
    const char* name = GetType().GetName();
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? String(dot + 1) : String(name);
}

void ModeStateHelp::ShowHelpButton()
{
    // A repeated call keeps the button already open.
    if (FindDialog("helpbutton") != nullptr)
        return;
    // The text serves as an existence test and is then dropped.
    std::wstring text;
    if (!LookUpString(text, String("helpbox_") + GetStateName()))
        return;
    if (OpenDialog("helpbutton", 0, -1, true, true) == nullptr)
        LogDebug("dialog with id 'helpbutton' not found!");
}

void ModeStateHelp::OnGuiEvent(GuiElement* element)
{
    // The press counts as handled even when no common mode can be reached.
    if (element != nullptr && element->GetId() == String("helpbox")) {
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        if (CommonModeAccess* common =
                application != nullptr ? dynamic_cast<CommonModeAccess*>(application->GetCommonMode()) : nullptr)
            common->ShowHelpBox(GetStateName());
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Ro3
