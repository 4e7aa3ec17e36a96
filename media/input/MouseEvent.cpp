/*
 * Registers the mouse event type and copies its position, which stays unchanged when the source is
 * no mouse event.
 */
#include "media/input/MouseEvent.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(MouseEvent, "Ro3.MouseEvent", Event);
RO3_REGISTER_FACTORY(MouseEvent);

void MouseEvent::CopyFrom(const RttiObject& other)
{
    Event::CopyFrom(other);
    const MouseEvent* mouse = dynamic_cast<const MouseEvent*>(&other);
    if (mouse == nullptr)
        return;
    mX = mouse->mX;
    mY = mouse->mY;
}

} // namespace Ro3
