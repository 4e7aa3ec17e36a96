#pragma once
// An input key event: the device (0 the keyboard, 1 the mouse buttons), the
// engine key code, the typed character and the state byte, 0 for a press (as
// the platform system posts keys and the developer keys read them; readers
// ask IsPressed). A mouse button's event carries the mouse event with the
// pointer position as a counted member of its own, not as the event's target
// object: modes hand targeted events to the state of the target's type.
#include "app/modes/Event.h"
#include "core/objects/Ptr.h"
#include "media/input/MouseEvent.h"

#include <cstdint>

namespace Ro3 {

class KeyEvent : public Event {
    RO3_DECLARE_RTTI
public:
    // No device, the printable-character key, no character, pressed.
    KeyEvent();

    void Set(int32_t device, int32_t key, wchar_t value, bool pressed, MouseEvent* mouseEvent);

    int32_t GetDevice() const { return mDevice; }
    int32_t GetKey() const { return mKey; }
    wchar_t GetValue() const { return mValue; }
    // 0 for a press, 1 for a release.
    uint8_t GetState() const { return mState; }
    bool IsPressed() const { return mState == 0; }
    MouseEvent* GetMouseEvent() const { return mMouseEvent.Get(); }

    // Copies the fields and gives this event its own copy of the other's mouse event.
    void CopyFrom(const RttiObject& other) override;

private:
    int32_t mDevice;
    int32_t mKey;
    wchar_t mValue;
    uint8_t mState;
    Ptr<MouseEvent> mMouseEvent;
};

} // namespace Ro3
