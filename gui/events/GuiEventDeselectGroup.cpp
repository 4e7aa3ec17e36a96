/*
 * Aims the event at the type registered as Ro3.GuiRadio and carries the group name, which is
 * copied only from an event of the same kind.
 */
#include "gui/events/GuiEventDeselectGroup.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventDeselectGroup, "Ro3.GuiEventDeselectGroup", GuiEvent);

GuiEventDeselectGroup::GuiEventDeselectGroup(const String& group)
    : GuiEvent(FindTargetType("Ro3.GuiRadio")), mGroup(group)
{
}

void GuiEventDeselectGroup::CopyFrom(const RttiObject& other)
{
    GuiEvent::CopyFrom(other);
    const GuiEventDeselectGroup* event = dynamic_cast<const GuiEventDeselectGroup*>(&other);
    if (event != nullptr)
        mGroup = event->mGroup;
}

} // namespace Ro3
