#pragma once
// The base of every engine event: input, GUI, race, network and push events
// derive from it. An event may name the mode it is meant for and an object
// whose type picks the state of that mode that receives it; both are plain
// pointers that the sender keeps alive while the event is handled.
#include "core/objects/Object.h"

namespace Ro3 {

class Event : public Object {
    RO3_DECLARE_RTTI
public:
    explicit Event(RttiObject* targetMode = nullptr, RttiObject* targetObject = nullptr);

    // The mode the application hands the event to, or null for every open mode.
    RttiObject* GetTargetMode() const { return mTargetMode; }
    // The object whose type record names the receiving state, or null.
    RttiObject* GetTargetObject() const { return mTargetObject; }

    // Copies the two targets of another event.
    void CopyFrom(const RttiObject& other) override;

private:
    RttiObject* mTargetMode;
    RttiObject* mTargetObject;
};

} // namespace Ro3
