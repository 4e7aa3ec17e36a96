#pragma once
// A GUI dialog stack with the operations the application uses beyond those of
// the modes: opening and closing dialogs by name and setting token texts.
#include "app/modes/ModeGuiStack.h"

#include <string>

namespace Ro3 {

class GuiDialogAccess;
class String;

class GuiStackAccess : public ModeGuiStack {
public:
    // The opened dialog, or null when the name is not defined.
    virtual GuiDialogAccess* OpenDialog(const String& name) = 0;
    virtual void CloseDialog(GuiDialogAccess* dialog) = 0;
    // The text that replaces the token id in the stack's dialogs.
    virtual void SetTokenText(const String& tokenId, const std::wstring& text) = 0;
};

} // namespace Ro3
