#pragma once
// Sent to the button that becomes its dialog's focus button.
#include "gui/events/GuiEvent.h"

namespace Ro3 {

class GuiEventObtainFocus : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    GuiEventObtainFocus();
};

} // namespace Ro3
