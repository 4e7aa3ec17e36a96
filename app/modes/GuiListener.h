#pragma once
// What a GUI dialog stack reports activated elements to. Modes and mode states
// register themselves with their own stacks.
namespace Ro3 {

class GuiElement;

class GuiListener {
public:
    virtual ~GuiListener() = default;
    virtual void OnElementAction(GuiElement* element) = 0;
};

} // namespace Ro3
