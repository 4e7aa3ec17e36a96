#pragma once
// A pointer position for the application's event handling, alone or carried
// by the key event of a mouse button. Positions are fractions of the window's
// client area.
#include "app/modes/Event.h"

namespace Ro3 {

class MouseEvent : public Event {
    RO3_DECLARE_RTTI
public:
    MouseEvent() : mX(0.0f), mY(0.0f) {}
    MouseEvent(float x, float y) : mX(x), mY(y) {}

    void SetPosition(float x, float y)
    {
        mX = x;
        mY = y;
    }
    float GetX() const { return mX; }
    float GetY() const { return mY; }

    // Copies the event's part, then the position.
    void CopyFrom(const RttiObject& other) override;

private:
    float mX;
    float mY;
};

} // namespace Ro3
