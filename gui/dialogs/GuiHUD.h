#pragma once
// A dialog shown as a head-up display on a dialog stack (tag hud): it reacts
// only to GUI events, never to keyboard or mouse input, and never takes a
// focus button or a place in the focus history.
#include "gui/dialogs/GuiDialog.h"

namespace Ro3 {

class GuiHUD : public GuiDialog {
    RO3_DECLARE_RTTI
public:
    GuiHUD(GuiStack* stack, TiXmlElement* xml);

    // A GUI event goes to OnGuiEvent; every other event is ignored.
    bool OnInputEvent(Event* event) override;
    // The dialog's node, named as a hud start tag.
    Ptr<Node> CreateSceneNode() override;
};

} // namespace Ro3
