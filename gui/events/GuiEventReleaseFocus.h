#pragma once
// Sent to the button that stops being its dialog's focus button.
#include "gui/events/GuiEvent.h"

namespace Ro3 {

class GuiEventReleaseFocus : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    GuiEventReleaseFocus();
};

} // namespace Ro3
