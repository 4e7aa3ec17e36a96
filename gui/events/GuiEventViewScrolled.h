#pragma once
// A scroll view moved by one step; the view sets the target type and hands
// itself and the step's accumulated offset along.
#include "gui/events/GuiEvent.h"

namespace Ro3 {

class GuiElement;

class GuiEventViewScrolled : public GuiEvent {
    RO3_DECLARE_RTTI
public:
    explicit GuiEventViewScrolled(const Rtti* targetType = nullptr, GuiElement* view = nullptr, float offsetX = 0.0f,
                                  float offsetY = 0.0f)
        : GuiEvent(targetType), mView(view), mOffsetX(offsetX), mOffsetY(offsetY)
    {}

    GuiElement* GetView() const { return mView; }
    float GetOffsetX() const { return mOffsetX; }
    float GetOffsetY() const { return mOffsetY; }

    void CopyFrom(const RttiObject& other) override;

private:
    GuiElement* mView;
    float mOffsetX;
    float mOffsetY;
};

} // namespace Ro3
