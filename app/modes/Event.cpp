#include "app/modes/Event.h"

namespace Ro3 {

// Events are objects, yet their record names the type root as its base.
RO3_IMPLEMENT_RTTI(Event, "Ro3.Event", RttiObject);

Event::Event(RttiObject* targetMode, RttiObject* targetObject) : mTargetMode(targetMode), mTargetObject(targetObject)
{
}

void Event::CopyFrom(const RttiObject& other)
{
    const Event* event = dynamic_cast<const Event*>(&other);
    if (event == nullptr)
        return;
    mTargetMode = event->mTargetMode;
    mTargetObject = event->mTargetObject;
}

} // namespace Ro3
