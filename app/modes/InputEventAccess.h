#pragma once
// What modes and mode states need of the input and GUI event classes, which
// live in the layers above this one: telling mouse, key and scroll-button
// events apart, reading their fields and making new mouse and key events. The
// input layer installs the one instance; without it no event counts as input.
#include "core/objects/Ptr.h"

#include <cstdint>

namespace Ro3 {

class Event;

class InputEventAccess {
public:
    virtual ~InputEventAccess() = default;
    virtual bool IsMouseEvent(const Event& event) = 0;
    virtual bool IsKeyEvent(const Event& event) = 0;
    virtual bool IsScrollButtonEvent(const Event& event) = 0;
    virtual void GetMousePosition(const Event& mouseEvent, float& x, float& y) = 0;
    // Device of a key event: 0 the first keyboard, 1 the mouse buttons.
    virtual int32_t GetKeyDevice(const Event& keyEvent) = 0;
    // The mouse event a mouse-button key event carries, or null.
    virtual Event* GetKeyMouseEvent(const Event& keyEvent) = 0;
    virtual Ptr<Event> NewMouseEvent(float x, float y) = 0;
    // A new key event with the device, key, value and state of the given one,
    // carrying the mouse event.
    virtual Ptr<Event> NewKeyEvent(const Event& keyEvent, Event* mouseEvent) = 0;
};

// Not owned; null removes it.
void SetInputEventAccess(InputEventAccess* access);
InputEventAccess* GetInputEventAccess();

} // namespace Ro3
