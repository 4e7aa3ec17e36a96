#pragma once
// A check box (tag checkbox): a button without caption whose icon (img) is
// the check mark, shown while checked. Every reported click toggles it
// before the dialog hears of it.
#include "gui/widgets/GuiButton.h"

namespace Ro3 {

class GuiCheckBox : public GuiButton {
    RO3_DECLARE_RTTI
public:
    GuiCheckBox(GuiDialog* owner, TiXmlElement* xml);

    // Attaches the mark while checked, detaches it while not.
    virtual void SetChecked(bool checked);
    virtual bool IsChecked() const { return mChecked; }

    void NotifyElementAction(GuiElement* element) override;
    bool OnGuiEvent(Event* event) override;
    Ptr<Node> CreateSceneNode() override;

private:
    bool mChecked;
};

} // namespace Ro3
