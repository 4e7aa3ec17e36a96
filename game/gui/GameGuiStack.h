#pragma once
// The dialog stack the game makes through its own factory: every activated
// button-like element (buttons, inputs, links, check boxes, radio buttons, but
// not sliders) reaches the application's button hook once, before the
// engine's handling of the element.
// The stack header uses its node pointers inline.
#include "scene/Node.h"

#include "gui/stack/GuiStack.h"

namespace Ro3 {

class GameGuiStack : public GuiStack {
public:
    GameGuiStack(GuiSystem* guiSystem, const String& name) : GuiStack(guiSystem, name) {}
    ~GameGuiStack() override;

    void OnElementAction(GuiElement* element) override;
};

} // namespace Ro3
