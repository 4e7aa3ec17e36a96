/*
 * Copies the flag after the base state, and leaves it unchanged when the source is another kind of
 * event.
 */
#include "gui/events/GuiEventLayoutComplete.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventLayoutComplete, "Ro3.GuiEventLayoutComplete", GuiEvent);

void GuiEventLayoutComplete::CopyFrom(const RttiObject& other)
{
    GuiEvent::CopyFrom(other);
    const GuiEventLayoutComplete* event = dynamic_cast<const GuiEventLayoutComplete*>(&other);
    if (event != nullptr)
        mFlag = event->mFlag;
}

} // namespace Ro3
