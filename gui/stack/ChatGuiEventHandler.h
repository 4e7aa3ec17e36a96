#pragma once
// The chat mode's handler of GUI elements: a dialog stack hands it every
// activated button whose id begins with "xmpp_action" (any case). The chat
// mode implements it; the stack finds it on the application's chat mode.
namespace Ro3 {

class GuiElement;

class ChatGuiEventHandler {
public:
    virtual ~ChatGuiEventHandler() = default;
    virtual void OnGuiElementAction(GuiElement* element) = 0;
};

} // namespace Ro3
