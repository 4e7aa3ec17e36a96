#pragma once
// A scroll view moved by one step; the view sets the target type.
#include "gui/events/GuiEvent.h"

namespace Ro3 {

class GuiEventViewScrolled : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    explicit GuiEventViewScrolled(const Rtti* targetType = nullptr) : GuiEvent(targetType) {}
};

} // namespace Ro3
