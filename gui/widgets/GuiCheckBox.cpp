/*
 * Keeps a checked flag and mirrors it in the scene by attaching the button's icon node to the
 * element's node or taking it off. A reported action flips the flag before the base element
 * handles it, and a completed layout applies the flag once more.
 */
#include "gui/widgets/GuiCheckBox.h"

#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "scene/Node.h"

#include <climits>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiCheckBox, "Ro3.GuiCheckBox", GuiButton);

GuiCheckBox::GuiCheckBox(GuiDialog* owner, TiXmlElement* xml) : GuiButton(owner, xml), mChecked(false)
{
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        int32_t checked = 0;
        reader->ReadInt(&checked, "checked", false, INT32_MIN, INT32_MAX);
        // The flag is any number above 0; 0 and negative numbers leave the box unchecked.
        mChecked = checked > 0;
    }
    // A check box shows no caption.
    GuiText::SetText(std::wstring(), GetColor(), false);
}

Ptr<Node> GuiCheckBox::CreateSceneNode()
{
    Ptr<Node> node = GuiButton::CreateSceneNode();
    node->SetName(String("<checkbox id=\"") + GetId() + "\">");
    return node;
}

void GuiCheckBox::SetChecked(bool checked)
{
    // Stored before the node tests, so a call made without a scene node still counts at the next
    // completed layout.
    mChecked = checked;
    Node* icon = GetIconNode();
    Node* node = GetSceneNode();
    if (icon == nullptr || node == nullptr)
        return;
    const bool attached = icon->GetParent() == node;
    if (checked && !attached)
        node->AttachChild(icon);
    else if (!checked && attached)
        node->DetachChild(icon);
}

void GuiCheckBox::NotifyElementAction(GuiElement* element)
{
    SetChecked(!mChecked);
    GuiElement::NotifyElementAction(element);
}

bool GuiCheckBox::OnGuiEvent(Event* event)
{
    const bool result = GuiButton::OnGuiEvent(event);
    if (event != nullptr && event->IsDerived(GuiEventLayoutComplete::TYPE))
        SetChecked(mChecked);
    return result;
}

} // namespace Ro3
