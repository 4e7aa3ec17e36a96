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
    // For text from a player or a server (a name, a server's message): the
    // token's elements show it as it stands, reading no markup in it. A stack
    // whose texts carry no markup keeps it as any token text.
    virtual void SetPlainTokenText(const String& tokenId, const std::wstring& text) { SetTokenText(tokenId, text); }
};

} // namespace Ro3
