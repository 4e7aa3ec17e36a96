#pragma once
// What other modes ask of the common mode: its racing flag (when it changes
// and notify is set, the chat presence follows) and its help boxes.
#include "core/text/String.h"

namespace Ro3 {

class CommonModeAccess {
public:
    virtual ~CommonModeAccess() = default;
    virtual void SetRacing(bool racing, bool notify) = 0;
    // Shows the help box of the name when the string table holds a non-empty
    // text under "helpbox_" followed by the name.
    virtual void ShowHelpBox(const String& name) = 0;
};

} // namespace Ro3
