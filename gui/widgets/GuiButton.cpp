#include "gui/widgets/GuiButton.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiButton, "Ro3.GuiButton", GuiText);

namespace {

constexpr int32_t DEVICE_MOUSE = 1;

} // namespace

GuiButton::GuiButton(GuiDialog* owner, TiXmlElement* xml)
    : GuiText(owner, xml), mSelected(false), mDisabled(false), mNotifyDown(false), mCurrentState(STATE_NORMAL),
      mUserValue(0), mCoveredButton(nullptr), mColor(GetColor()), mColorSelected(GetColor()),
      mShadowColor(GetShadowColor()), mShadowSelected(GetShadowColor())
{
    GuiSystem* gui = GetGuiSystem();
    String colorName("text");
    String shadowName("shadow");
    String colorSelectedName("text");
    String shadowSelectedName("shadow");
    if (gui != nullptr) {
        gui->GetConfigString(colorName, "buttonColor", "text");
        gui->GetConfigString(shadowName, "buttonShadow", "shadow");
        gui->GetConfigString(colorSelectedName, "buttonColorSelected", "text");
        gui->GetConfigString(shadowSelectedName, "buttonShadowSelected", "shadow");
    }
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        static const char* const NOTIFY[] = {"up", "down", "downup", "none"};
        int32_t notify = 0;
        reader->ReadEnum(&notify, "notify", NOTIFY, 4, false, 0);
        mNotifyDown = notify == 1 || notify == 2;
        reader->ReadString(&colorName, "color", false);
        reader->ReadString(&shadowName, "shadow", false);
        reader->ReadString(&colorSelectedName, "colorSelected", false);
        reader->ReadString(&shadowSelectedName, "shadowSelected", false);
    }
    if (gui != nullptr) {
        gui->GetColor(mColor, colorName, nullptr);
        gui->GetColor(mShadowColor, shadowName, nullptr);
        gui->GetColor(mColorSelected, colorSelectedName, nullptr);
        gui->GetColor(mShadowSelected, shadowSelectedName, nullptr);
    }
    GuiText::SetColor(mColor);
    // Captions get the document's button shadow unless the button says "off"
    // or its text already has one; a shadow of the caption's own colour
    // would not show.
    if (gui != nullptr && !IsShadowEnabled() && shadowName != "off") {
        String documentShadow;
        gui->GetConfigString(documentShadow, "buttonShadow", "shadow");
        ColorRGBA shadow;
        gui->GetColor(shadow, documentShadow, nullptr);
        if (!(shadow == GetColor()))
            SetShadow(true, shadow);
    }
    // A caption sits in the middle of its button and never runs out of it.
    SetAlignment(HALIGN_CENTER, VALIGN_CENTER);
    SetShrinkToFit(true);
}

float GuiButton::ScaleWidth(float factor)
{
    GuiElement::ScaleWidth(factor);
    return LayOutText(GetWidth());
}

Ptr<Node> GuiButton::CreateSceneNode()
{
    Ptr<Node> node = GuiText::CreateSceneNode();
    node->SetName(String("<button id=\"") + GetId() + "\">");
    return node;
}

bool GuiButton::SetSelected(bool selected)
{
    if (selected == mSelected)
        return false;
    mSelected = selected;
    UpdateVisualState();
    return true;
}

bool GuiButton::Deselect()
{
    return mSelected ? SetSelected(false) : false;
}

void GuiButton::SetDisabled(bool disabled)
{
    if (disabled && !mDisabled)
        SetMaterialColor(ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f), 0.0f, 7.5f);
    else if (!disabled && mDisabled)
        UpdateSceneNode();
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    if (disabled && HasFocus())
        GetOwner()->MoveFocus(GuiDialog::NEXT, this);
}

void GuiButton::SetHighlighted(bool highlighted)
{
    GuiElement::SetMouseOver(highlighted);
    if (GuiDialog* dialog = GetOwner())
        dialog->SetFocusButton(this);
    UpdateVisualState();
}

void GuiButton::TakeFocus()
{
    if (GuiDialog* dialog = GetOwner())
        dialog->SetFocusButton(this);
}

bool GuiButton::HasFocus() const
{
    const GuiDialog* dialog = GetOwner();
    return dialog != nullptr && dialog->GetFocusButton() == this;
}

bool GuiButton::Press()
{
    if (SetSelected(true) && mNotifyDown) {
        NotifyElementAction(this);
        return true;
    }
    return false;
}

bool GuiButton::Release()
{
    if (SetSelected(false))
        NotifyElementAction(this);
    return true;
}

void GuiButton::SetColor(const ColorRGBA& color)
{
    mColor = color;
    GuiText::SetColor(color);
}

void GuiButton::UpdateVisualState()
{
    GuiText::SetColor(mSelected ? mColorSelected : mColor);
    const int32_t hover = IsMouseOver() ? 1 : 0;
    ShowStateNode(mSelected ? STATE_DOWN + hover : hover);
}

void GuiButton::ShowStateNode(int32_t index)
{
    mCurrentState = index;
}

void GuiButton::SetMouseOver(bool over)
{
    GuiElement::SetMouseOver(over);
    GuiDialog* dialog = GetOwner();
    if (over && dialog != nullptr && dialog->GetMark() == nullptr)
        TakeFocus();
    UpdateVisualState();
}

bool GuiButton::OnInputEvent(Event* event)
{
    if (!IsVisible() || mDisabled || event == nullptr)
        return false;
    if (event->IsDerived(KeyEvent::TYPE)) {
        const KeyEvent* key = static_cast<const KeyEvent*>(event);
        if (key->GetDevice() == DEVICE_MOUSE && key->GetKey() == KEY_MOUSE_LEFT) {
            if (IsMouseOver()) {
                if (key->IsPressed()) {
                    GuiElement* target = this;
                    for (int32_t i = 0; i < mLinkedElements.GetQuantity(); ++i) {
                        if (mLinkedElements[i]->IsMouseInside(event)) {
                            target = mLinkedElements[i];
                            break;
                        }
                    }
                    if (target->IsDerived(GuiButton::TYPE)) {
                        GuiButton* button = static_cast<GuiButton*>(target);
                        button->TakeFocus();
                        button->Press();
                    }
                    return true;
                }
                if (HasFocus()) {
                    Release();
                    return true;
                }
            } else if (!key->IsPressed()) {
                Deselect();
            }
        }
    }
    return GuiElement::OnInputEvent(event);
}

bool GuiButton::OnGuiEvent(Event* event)
{
    if (event == nullptr)
        return false;
    const int32_t notify = GetNotifyHover();
    if (event->IsDerived(GuiEventObtainFocus::TYPE)) {
        if (notify == NOTIFY_OUT || notify == NOTIFY_BOTH)
            NotifyElementAction(this);
        else
            SetHighlighted(true);
        return false;
    }
    if (event->IsDerived(GuiEventReleaseFocus::TYPE)) {
        if (notify == NOTIFY_OVER || notify == NOTIFY_BOTH)
            NotifyElementAction(this);
        else
            SetHighlighted(false);
        return false;
    }
    return GuiElement::OnGuiEvent(event);
}

} // namespace Ro3
