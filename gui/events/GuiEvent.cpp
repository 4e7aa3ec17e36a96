/*
 * Copies the target type between GUI events and resolves type names, answering GuiEvent's own
 * record for unknown ones because null would address every element.
 */
#include "gui/events/GuiEvent.h"

#include "core/objects/Rtti.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEvent, "Ro3.GuiEvent", Event);

void GuiEvent::CopyFrom(const RttiObject& other)
{
    Event::CopyFrom(other);
    const GuiEvent* event = dynamic_cast<const GuiEvent*>(&other);
    if (event != nullptr)
        mTargetType = event->mTargetType;
}

const Rtti* GuiEvent::FindTargetType(const char* name)
{
    const Rtti* type = Rtti::Find(name);
    return type != nullptr ? type : &GuiEvent::TYPE;
}

} // namespace Ro3
