#pragma once
// A scroll button (an id ending with "_scrollUp", "_scrollDown", "_scrollLeft"
// or "_scrollRight") was pressed; meant for the scroll views.
#include "gui/events/GuiEvent.h"

#include "core/text/String.h"

namespace Ro3 {

class GuiEventScrollButtonPressed : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    explicit GuiEventScrollButtonPressed(const String& elementId);

    const String& GetElementId() const { return mElementId; }

    void CopyFrom(const RttiObject& other) override;

private:
    String mElementId;
};

} // namespace Ro3
