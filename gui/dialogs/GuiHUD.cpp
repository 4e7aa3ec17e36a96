/*
 * Narrows a dialog to GUI events by passing them straight to OnGuiEvent, so the dialog's own input
 * handling is bypassed.
 */
#include "gui/dialogs/GuiHUD.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "gui/events/GuiEvent.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiHUD, "Ro3.GuiHUD", GuiDialog);

GuiHUD::GuiHUD(GuiStack* stack, TiXmlElement* xml) : GuiDialog(stack, xml) {}

bool GuiHUD::OnInputEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(GuiEvent::TYPE))
        return OnGuiEvent(event);
    return false;
}

Ptr<Node> GuiHUD::CreateSceneNode()
{
    Ptr<Node> node = GuiDialog::CreateSceneNode();
    // A null node from the dialog is passed on unnamed.
    if (node)
        node->SetName(String("<hud id=\"") + GetId() + "\">");
    return node;
}

} // namespace Ro3
