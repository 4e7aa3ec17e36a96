#pragma once
// A radio button (tag radio): a button selected exclusively within a named
// group of its dialog; selecting one deselects the others of the group.
// Clicking the selected one again does nothing unless it allows deselecting.
#include "gui/widgets/GuiButton.h"

namespace Ro3 {

class GuiRadio : public GuiButton {
    RO3_DECLARE_RTTI
public:
    GuiRadio(GuiDialog* owner, TiXmlElement* xml);

    virtual bool IsSelectedInGroup(const String& group) const { return IsSelected() && group == mGroup; }
    virtual void ForceDeselect() { GuiButton::SetSelected(false); }
    virtual const String& GetGroup() const { return mGroup; }

    bool SetSelected(bool selected) override;
    bool Deselect() override;
    bool Release() override;
    bool OnGuiEvent(Event* event) override;

    bool AllowsDeselect() const { return mAllowDeselect; }
    void SetAllowDeselect(bool allow) { mAllowDeselect = allow; }

private:
    String mGroup;
    bool mSelectedByFocus;
    bool mAllowDeselect;
};

} // namespace Ro3
