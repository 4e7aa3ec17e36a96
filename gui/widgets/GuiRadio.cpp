#include "gui/widgets/GuiRadio.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventDeselectGroup.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiRadio, "Ro3.GuiRadio", GuiButton);

GuiRadio::GuiRadio(GuiDialog* owner, TiXmlElement* xml)
    : GuiButton(owner, xml), mGroup(), mSelectedByFocus(false), mAllowDeselect(false)
{
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        reader->ReadString(&mGroup, "group", false);
        int32_t allow = 0;
        reader->ReadInt(&allow, "allowDeselect", false, 0, 1);
        mAllowDeselect = allow == 1;
    }
}

bool GuiRadio::SetSelected(bool selected)
{
    GuiDialog* dialog = GetOwner();
    if (selected) {
        if (IsSelected())
            return false;
        mSelectedByFocus = HasFocus();
        if (dialog != nullptr)
            dialog->DeselectRadioGroup(mGroup);
        return GuiButton::SetSelected(true);
    }
    if (!mSelectedByFocus)
        return false;
    // The release after the press that selected it: it stays selected, and
    // the change is reported.
    mSelectedByFocus = false;
    if (dialog != nullptr)
        dialog->DeselectRadioGroup(mGroup);
    GuiButton::SetSelected(true);
    return true;
}

bool GuiRadio::Deselect()
{
    if (!mSelectedByFocus)
        return false;
    mSelectedByFocus = false;
    return GuiButton::SetSelected(false);
}

bool GuiRadio::Release()
{
    const bool changed = SetSelected(false);
    if (!changed) {
        if (!mAllowDeselect)
            return true;
        GuiButton::SetSelected(false);
    }
    NotifyElementAction(this);
    return true;
}

bool GuiRadio::OnGuiEvent(Event* event)
{
    if (const GuiEventDeselectGroup* deselect = dynamic_cast<const GuiEventDeselectGroup*>(event)) {
        if (IsSelectedInGroup(deselect->GetGroup()))
            GuiButton::SetSelected(false);
    }
    return GuiButton::OnGuiEvent(event);
}

} // namespace Ro3
