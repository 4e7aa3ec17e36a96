/*
 * Stores and copies key events, turning the pressed flag into the state byte. A copy shares no
 * mouse event with its source, so changing one leaves the other's position alone.
 */
#include "media/input/KeyEvent.h"

#include "app/system/KeyNames.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(KeyEvent, "Ro3.KeyEvent", Event);
RO3_REGISTER_FACTORY(KeyEvent);

namespace {
constexpr uint8_t kStatePressed = 0;
constexpr uint8_t kStateReleased = 1;
} // namespace

KeyEvent::KeyEvent() : mDevice(-1), mKey(kKeyCharacter), mValue(static_cast<wchar_t>(-1)), mState(kStatePressed) {}

void KeyEvent::Set(int32_t device, int32_t key, wchar_t value, bool pressed, MouseEvent* mouseEvent)
{
    mDevice = device;
    mKey = key;
    mValue = value;
    mState = pressed ? kStatePressed : kStateReleased;
    mMouseEvent = mouseEvent;
}

void KeyEvent::CopyFrom(const RttiObject& other)
{
    Event::CopyFrom(other);
    const KeyEvent* key = dynamic_cast<const KeyEvent*>(&other);
    // Copying onto itself must stop here: clearing mMouseEvent below would drop the very mouse
    // event that is to be copied.
    if (key == nullptr || key == this)
        return;
    mDevice = key->mDevice;
    mKey = key->mKey;
    mValue = key->mValue;
    mState = key->mState;
    // Cleared first, so a source without a mouse event leaves none behind from earlier use.
    mMouseEvent = nullptr;
    if (key->mMouseEvent) {
        Ptr<MouseEvent> copy(new MouseEvent());
        copy->CopyFrom(*key->mMouseEvent);
        mMouseEvent = copy;
    }
}

} // namespace Ro3
