#pragma once
// A GUI element that owns child elements: it keeps them in order, hangs their
// scene nodes below its own, passes GUI events and input events down to them
// (pointer positions made relative to itself) and answers the searches of the
// element tree.
#include "gui/elements/GuiElement.h"

namespace Ro3 {

class GuiContainer : public GuiElement {
    RO3_DECLARE_RTTI
public:
    GuiContainer(GuiDialog* owner, TiXmlElement* xml);
    // Deletes the children.
    ~GuiContainer() override;

    // Appends the child (taking it over), becomes its parent and attaches its scene node.
    virtual void AddChild(GuiElement* element);
    // CollectElements, then drops every collected element whose id does not begin
    // with the prefix (case ignored); the number kept of those collected.
    virtual int32_t CollectElementsByIdPattern(const String& prefix, const Rtti& type, Array<GuiElement*>& out,
                                               bool visibleOnly);
    // A focus-release event for buttons to every child that is a container or a button.
    virtual void ReleaseFocusAll();

    Ptr<Node> CreateSceneNode() override;
    GuiElement* FindElement(const String& id, const Rtti& type, bool visibleOnly) override;
    GuiElement* FindElementById(const String& id, bool visibleOnly) override;
    int32_t CollectElements(const Rtti& type, Array<GuiElement*>& out, bool visibleOnly) override;
    void SetPixelExact(bool pixelExact) override;
    void SnapToPixels() override;
    void SetDebugFrameVisible(bool visible) override;
    // This element, then every scroll view below it, visible or not.
    void SetVisible(bool visible) override;
    // Every child of the event's target type, and every child container; false.
    bool OnGuiEvent(Event* event) override;
    // Offers a copy moved into this container's coordinates to the children in
    // order; the first that handles it ends the walk. Without a taker the
    // container's own hover tracking runs on the event as received.
    bool OnInputEvent(Event* event) override;

    int32_t GetChildCount() const { return mChildren.GetQuantity(); }
    GuiElement* GetChild(int32_t index) const;

protected:
    const Array<GuiElement*>& GetChildren() const { return mChildren; }

private:
    Array<GuiElement*> mChildren;
};

} // namespace Ro3
