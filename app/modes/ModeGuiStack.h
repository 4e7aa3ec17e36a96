#pragma once
// A GUI dialog stack as modes and mode states use it. The GUI's own stack class
// implements it; the mode or state that asked for a stack owns and deletes it.
namespace Ro3 {

class Event;
class GuiListener;

class ModeGuiStack {
public:
    virtual ~ModeGuiStack() = default;
    // The stack reports element actions to the listener (not owned).
    virtual void SetListener(GuiListener* listener) = 0;
    // Registers the stack with the GUI system, so that it is updated, drawn and can take the focus.
    virtual void Register() = 0;
    // Closes every dialog and unregisters the stack; the owner deletes it afterwards.
    virtual void Destroy() = 0;
    virtual void Draw() = 0;
    // True when a dialog of the stack used the event.
    virtual bool HandleInputEvent(Event* event) = 0;
    // While a modal dialog of the stack is open it holds the keyboard: the key
    // event goes to the topmost such dialog alone (not to the state's own key
    // handling, nor to a dialog shown above the box) and true is returned.
    // False, with the event untouched, when no modal dialog is open.
    virtual bool HandleModalKeyEvent(Event* event)
    {
        (void)event;
        return false;
    }
};

} // namespace Ro3
