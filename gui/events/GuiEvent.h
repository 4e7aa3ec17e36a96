#pragma once
// An event the GUI sends to its own elements: laid out, focus gained or lost,
// radio group deselected, scroll button pressed, view scrolled. Containers pass
// it to the children of its target type (every child when the target is null)
// and always to child containers. Never made by itself, only its kinds.
#include "app/modes/Event.h"

namespace Ro3 {

class Rtti;

class GuiEvent : public Event {
    RO3_DECLARE_RTTI
public:
    // The type record of the elements the event is meant for, or null for every element.
    const Rtti* GetTargetType() const { return mTargetType; }
    void SetTargetType(const Rtti* targetType) { mTargetType = targetType; }

    void CopyFrom(const RttiObject& other) override;

protected:
    explicit GuiEvent(const Rtti* targetType) : mTargetType(targetType) {}

    // The record registered under the name; while that class is not part of the
    // program, a record no element has, so that the event reaches no leaf.
    static const Rtti* FindTargetType(const char* name);

private:
    const Rtti* mTargetType;
};

} // namespace Ro3
