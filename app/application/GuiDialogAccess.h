#pragma once
// An open GUI dialog as the application fills it (the console dialog).
#include <string>

namespace Ro3 {

class String;

class GuiDialogAccess {
public:
    virtual ~GuiDialogAccess() = default;
    virtual void SetElementText(const String& elementId, const std::wstring& text) = 0;
};

} // namespace Ro3
