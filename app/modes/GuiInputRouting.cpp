/*
 * Passes input events from a mode or state to its GUI stack, using the installed input access to
 * classify them and the mode host for the screen ratio. Positions are changed in newly made
 * events, not in the incoming one.
 */
#include "app/modes/GuiInputRouting.h"

#include "app/modes/Event.h"
#include "app/modes/InputEventAccess.h"
#include "app/modes/ModeGuiStack.h"
#include "app/modes/ModeHost.h"

namespace Ro3 {

namespace {
constexpr int32_t kMouseButtonDevice = 1;

// With ratio 1.25 the offset is 0.125: x 0.5 stays 0.5, x 0 becomes -0.125 and x 1 becomes 1.125.
// Without a host the ratio is 1 and x is unchanged; y never changes.
Ptr<Event> RescaledMouseEvent(InputEventAccess& access, const Event& mouseEvent)
{
    ModeHost* host = GetModeHost();
    const float ratio = host != nullptr ? host->GetScreenRatio() : 1.0f;
    const float offset = (ratio - 1.0f) * 0.5f;
    float x = 0.0f;
    float y = 0.0f;
    access.GetMousePosition(mouseEvent, x, y);
    return access.NewMouseEvent(x * ratio - offset, y);
}
} // namespace

bool OfferInputToGuiStack(ModeGuiStack* stack, Event& event, bool offerScrollButtonEvents)
{
    InputEventAccess* access = GetInputEventAccess();
    if (access == nullptr)
        return false;
    if (access->IsMouseEvent(event)) {
        if (stack == nullptr)
            return false;
        Ptr<Event> rescaled = RescaledMouseEvent(*access, event);
        return rescaled && stack->HandleInputEvent(rescaled);
    }
    if (access->IsKeyEvent(event)) {
        if (stack == nullptr)
            return false;
        Event* mouseEvent = access->GetKeyMouseEvent(event);
        // A mouse-button event without its mouse event has no position to rescale.
        if (access->GetKeyDevice(event) != kMouseButtonDevice || mouseEvent == nullptr)
            return stack->HandleInputEvent(&event);
        Ptr<Event> rescaled = RescaledMouseEvent(*access, *mouseEvent);
        // The click needs a new key event because its position sits in the mouse event it carries.
        Ptr<Event> keyEvent = access->NewKeyEvent(event, rescaled);
        return keyEvent && stack->HandleInputEvent(keyEvent);
    }
    if (offerScrollButtonEvents && access->IsScrollButtonEvent(event))
        return stack != nullptr && stack->HandleInputEvent(&event);
    return false;
}

bool OfferKeyToModalDialog(ModeGuiStack* stack, Event& event)
{
    InputEventAccess* access = GetInputEventAccess();
    // Mouse buttons are also key events, so they are excluded here and false leaves them to the
    // caller's other routing.
    if (access == nullptr || stack == nullptr || !access->IsKeyEvent(event) ||
        access->GetKeyDevice(event) == kMouseButtonDevice)
        return false;
    return stack->HandleModalKeyEvent(&event);
}

} // namespace Ro3
