#pragma once
// What modes and mode states need of the running application and platform:
// GUI stacks for themselves and the screen ratio that mouse positions are
// rescaled to. The application installs the one host; without a host modes
// get no GUI stack.
#include "core/text/String.h"

namespace Ro3 {

class ModeGuiStack;
class RttiObject;

class ModeHost {
public:
    virtual ~ModeHost() = default;
    // A new stack of the GUI system, named after the owner's type name when an
    // owner is given, else with the name; null when none can be made.
    virtual ModeGuiStack* CreateGuiStack(const String& name, RttiObject* owner) = 0;
    // The display's screen ratio (1 when the display is not stretched).
    virtual float GetScreenRatio() = 0;
};

// The host is not owned; null removes it.
void SetModeHost(ModeHost* host);
ModeHost* GetModeHost();

} // namespace Ro3
