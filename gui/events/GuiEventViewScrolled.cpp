/*
 * Copies the view pointer and both offsets from an event of the same kind; the view itself is
 * shared, not duplicated.
 */
#include "gui/events/GuiEventViewScrolled.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventViewScrolled, "Ro3.GuiEventViewScrolled", GuiEvent);

void GuiEventViewScrolled::CopyFrom(const RttiObject& other)
{
    GuiEvent::CopyFrom(other);
    const GuiEventViewScrolled* event = dynamic_cast<const GuiEventViewScrolled*>(&other);
    if (event == nullptr)
        return;
    mView = event->mView;
    mOffsetX = event->mOffsetX;
    mOffsetY = event->mOffsetY;
}

} // namespace Ro3
