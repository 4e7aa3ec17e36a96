#include "media/input/WinJoystickInput.h"

#include "media/input/InputManager.h"
#include "media/input/WinInputManager.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Ro3 {

namespace {
constexpr int32_t kFirstAxis = -2000;
constexpr int32_t kFirstButton = 2000;
constexpr float kAxisThreshold = 0.01f;
} // namespace

WinJoystickInput::WinJoystickInput(InputSource* source, int32_t id, const JoystickCapabilities& capabilities)
    : mSource(source), mId(id), mAxisValues{}, mButtons{}, mCapabilities(capabilities)
{
    mName = InputDeviceName(capabilities.name);
    mAxes = std::clamp(capabilities.axes, 0, kJoystickAxisSlots);
    mKeys = std::clamp(capabilities.buttons, 0, kMaxButtons);
    static_assert(kMaxButtons <= 32, "the buttons are the bits of one 32-bit state word");
}

void WinJoystickInput::Poll(InputManager* manager)
{
    JoystickState state;
    if (mSource == nullptr || manager == nullptr || !mSource->GetJoystickState(mId, state))
        return;
    for (int32_t axis = 0; axis < mAxes; ++axis) {
        // The axis runs over its span, maximum minus minimum; an axis without
        // a span has no position.
        const uint32_t minimum = mCapabilities.axisMinimum[axis];
        const uint32_t span = mCapabilities.axisMaximum[axis] - minimum;
        if (span == 0)
            continue;
        const float fraction = static_cast<float>(state.axes[axis] - minimum) / static_cast<float>(span);
        const float value = fraction * 2.0f - 1.0f;
        if (std::fabs(value - mAxisValues[axis]) > kAxisThreshold) {
            manager->InsertEvent(this, kFirstAxis - axis, value);
            mAxisValues[axis] = value;
        }
    }
    // Held to the array here too, not only by the count taken at construction:
    // the key count is the base class's and may be set after it.
    const int32_t buttons = std::min(mKeys, static_cast<int32_t>(std::size(mButtons)));
    for (int32_t button = 0; button < buttons; ++button) {
        const bool pressed = (state.buttons & (1u << button)) != 0;
        if (pressed != mButtons[button]) {
            manager->InsertEvent(this, kFirstButton + button, pressed ? 1.0f : 0.0f);
            mButtons[button] = pressed;
        }
    }
}

} // namespace Ro3
