#pragma once
// How modes and mode states hand input to their GUI stacks. The GUI lays out
// its dialogs for a square-pixel screen, so on a stretched display (screen
// ratio r) a mouse x becomes x * r - (r - 1) / 2: the middle of the screen
// stays where it is and the edges move outwards.
namespace Ro3 {

class Event;
class ModeGuiStack;

// Offers a mouse event, a key event or (when asked) a scroll-button event to
// the stack: mouse events, and key events of the mouse buttons (device 1)
// through their mouse event, as new events at the rescaled position; other key
// events and scroll-button events as they are. The stack's answer is the
// result; false without a stack and for every other event.
bool OfferInputToGuiStack(ModeGuiStack* stack, Event& event, bool offerScrollButtonEvents);

// A keyboard key event while the stack has a modal dialog open goes to that
// dialog, which keeps it (a box answers Return and Escape with its own buttons
// and lets no key through to what lies behind it); true then. False for every
// other event and without a modal dialog.
bool OfferKeyToModalDialog(ModeGuiStack* stack, Event& event);

} // namespace Ro3
