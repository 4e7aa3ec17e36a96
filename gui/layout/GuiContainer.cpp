/*
 * Carries calls down the element tree through an ordered list of owned children. Searches take the
 * element itself first and then go depth first through the children in the order they were added;
 * with visibleOnly a hidden child cuts off its whole subtree. GUI events are spread over the
 * children without regard to what they return, while an input event stops at the first child that
 * takes it. Nested containers each subtract their own position, so a moved pointer position
 * reaches a child in its parent's coordinates.
 */
#include "gui/layout/GuiContainer.h"

#include "core/objects/Rtti.h"
#include "gui/events/GuiEvent.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiContainer, "Ro3.GuiContainer", GuiElement);

GuiContainer::GuiContainer(GuiDialog* owner, TiXmlElement* xml) : GuiElement(owner, xml), mChildren(0, 1) {}

GuiContainer::~GuiContainer()
{
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        delete mChildren[i];
    mChildren.SetQuantity(0);
}

GuiElement* GuiContainer::GetChild(int32_t index) const
{
    return index >= 0 && index < mChildren.GetQuantity() ? mChildren[index] : nullptr;
}

void GuiContainer::AddChild(GuiElement* element)
{
    // Null is ignored, and so is the container itself, which would make the walks down the tree
    // endless. Duplicates are not looked for, so an element must be added only once: the
    // destructor deletes each entry.
    if (element == nullptr || element == this)
        return;
    mChildren.Append(element);
    element->SetParent(this);
    if (GetSceneNode() != nullptr && element->GetSceneNode() != nullptr)
        GetSceneNode()->AttachChild(element->GetSceneNode());
}

int32_t GuiContainer::CollectElementsByIdPattern(const String& prefix, const Rtti& type, Array<GuiElement*>& out,
                                                 bool visibleOnly)
{
    // Entries already in the array stay untouched, as only those from here on are filtered. With 2
    // entries before, 5 collected and 3 matching, the array ends with 5 and the result is 3.
    const int32_t first = out.GetQuantity();
    CollectElements(type, out, visibleOnly);
    Array<GuiElement*> kept(0, 1);
    for (int32_t i = first; i < out.GetQuantity(); ++i)
        if (out[i]->GetId().BeginsWithNoCase(prefix))
            kept.Append(out[i]);
    out.SetQuantity(first);
    for (GuiElement* element : kept)
        out.Append(element);
    return kept.GetQuantity();
}

void GuiContainer::ReleaseFocusAll()
{
    const Rtti* buttonType = Rtti::Find("Ro3.GuiButton");
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        GuiElement* child = mChildren[i];
        const bool isButton = buttonType != nullptr && child->IsDerived(*buttonType);
        if (!isButton && !child->IsDerived(GuiContainer::TYPE))
            continue;
        // The event lives on the stack for this one call, so no receiver may keep its address.
        GuiEventReleaseFocus release;
        child->OnGuiEvent(&release);
    }
}

Ptr<Node> GuiContainer::CreateSceneNode()
{
    Ptr<Node> node(new Node(1, 1));
    node->SetName("<container>");
    return node;
}

GuiElement* GuiContainer::FindElement(const String& id, const Rtti& type, bool visibleOnly)
{
    // The container's own visibility is not tested here, even with visibleOnly; a parent container
    // does that before it descends.
    if (MatchesId(id) && IsDerived(type))
        return this;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        GuiElement* child = mChildren[i];
        if (visibleOnly && !child->IsVisible())
            continue;
        if (GuiElement* found = child->FindElement(id, type, visibleOnly))
            return found;
    }
    return nullptr;
}

GuiElement* GuiContainer::FindElementById(const String& id, bool visibleOnly)
{
    if (MatchesId(id))
        return this;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        GuiElement* child = mChildren[i];
        if (visibleOnly && !child->IsVisible())
            continue;
        if (GuiElement* found = child->FindElementById(id, visibleOnly))
            return found;
    }
    return nullptr;
}

int32_t GuiContainer::CollectElements(const Rtti& type, Array<GuiElement*>& out, bool visibleOnly)
{
    int32_t count = GuiElement::CollectElements(type, out, visibleOnly);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        GuiElement* child = mChildren[i];
        if (visibleOnly && !child->IsVisible())
            continue;
        count += child->CollectElements(type, out, visibleOnly);
    }
    return count;
}

void GuiContainer::SetPixelExact(bool pixelExact)
{
    GuiElement::SetPixelExact(pixelExact);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        mChildren[i]->SetPixelExact(pixelExact);
}

void GuiContainer::SnapToPixels()
{
    GuiElement::SnapToPixels();
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        mChildren[i]->SnapToPixels();
}

void GuiContainer::SetDebugFrameVisible(bool visible)
{
    GuiElement::SetDebugFrameVisible(visible);
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        mChildren[i]->SetDebugFrameVisible(visible);
}

void GuiContainer::SetVisible(bool visible)
{
    GuiElement::SetVisible(visible);
    const Rtti* viewType = Rtti::Find("Ro3.GuiView");
    if (viewType == nullptr)
        return;
    Array<GuiElement*> views(0, 1);
    // The walk starts below this element, because a list holding the element itself would make
    // SetVisible call itself without end. Hidden views are collected too, or they could not be
    // shown again.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        mChildren[i]->CollectElements(*viewType, views, false);
    for (GuiElement* view : views)
        view->SetVisible(visible);
}

bool GuiContainer::OnGuiEvent(Event* event)
{
    const GuiEvent* guiEvent = dynamic_cast<const GuiEvent*>(event);
    const Rtti* target = guiEvent != nullptr ? guiEvent->GetTargetType() : nullptr;
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i) {
        GuiElement* child = mChildren[i];
        // Without a target type each child gets the event. Containers get it whatever the target,
        // as elements of that type may lie deeper.
        if (target == nullptr || child->IsDerived(*target) || child->IsDerived(GuiContainer::TYPE))
            child->OnGuiEvent(event);
    }
    return false;
}

bool GuiContainer::OnInputEvent(Event* event)
{
    if (!IsVisible())
        return false;
    // The children get a copy because the caller's event must keep its coordinates for the
    // siblings of this container and for the base call at the end.
    Ptr<Event> copy;
    if (const KeyEvent* key = dynamic_cast<const KeyEvent*>(event)) {
        Ptr<KeyEvent> keyCopy(new KeyEvent());
        keyCopy->CopyFrom(*key);
        if (keyCopy->GetMouseEvent() == nullptr)
            keyCopy->Set(key->GetDevice(), key->GetKey(), key->GetValue(), key->IsPressed(),
                         Ptr<MouseEvent>(new MouseEvent(0.0f, 0.0f)).Get());
        // Key events of other devices keep their position. For device 1, a pointer at (0.5, 0.4)
        // over a container at (0.2, 0.1) becomes (0.3, 0.3).
        if (keyCopy->GetDevice() == 1) {
            MouseEvent* mouse = keyCopy->GetMouseEvent();
            mouse->SetPosition(mouse->GetX() - GetX(), mouse->GetY() - GetY());
        }
        copy = keyCopy.Get();
    } else if (const MouseEvent* mouse = dynamic_cast<const MouseEvent*>(event)) {
        Ptr<MouseEvent> mouseCopy(new MouseEvent());
        mouseCopy->CopyFrom(*mouse);
        mouseCopy->SetPosition(mouse->GetX() - GetX(), mouse->GetY() - GetY());
        copy = mouseCopy.Get();
    } else {
        // Other kinds of event are not offered to the children.
        return GuiElement::OnInputEvent(event);
    }
    // By index, re-reading the count: an element's action may change the children.
    for (int32_t i = 0; i < mChildren.GetQuantity(); ++i)
        if (mChildren[i]->OnInputEvent(copy.Get()))
            return true;
    return GuiElement::OnInputEvent(event);
}

} // namespace Ro3
