/*
 * Aims the event at the type registered as Ro3.GuiView and carries the pressed button's id;
 * copying from another kind of event leaves that id as it was.
 */
#include "gui/events/GuiEventScrollButtonPressed.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventScrollButtonPressed, "Ro3.GuiEventScrollButtonPressed", GuiEvent);

GuiEventScrollButtonPressed::GuiEventScrollButtonPressed(const String& elementId)
    : GuiEvent(FindTargetType("Ro3.GuiView")), mElementId(elementId)
{
}

void GuiEventScrollButtonPressed::CopyFrom(const RttiObject& other)
{
    GuiEvent::CopyFrom(other);
    const GuiEventScrollButtonPressed* event = dynamic_cast<const GuiEventScrollButtonPressed*>(&other);
    if (event != nullptr)
        mElementId = event->mElementId;
}

} // namespace Ro3
