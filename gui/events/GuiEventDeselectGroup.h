#pragma once
// Tells the radio buttons of a group to deselect.
#include "gui/events/GuiEvent.h"

#include "core/text/String.h"

namespace Ro3 {

class GuiEventDeselectGroup : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    explicit GuiEventDeselectGroup(const String& group);

    const String& GetGroup() const { return mGroup; }

    void CopyFrom(const RttiObject& other) override;

private:
    String mGroup;
};

} // namespace Ro3
