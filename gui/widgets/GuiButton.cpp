/*
 * Runs a push button: a caption over up to four state pictures and an optional icon. The
 * constructor gathers settings, CreateSceneNode builds the pictures and fills in missing sizes,
 * and Layout scales them. Vertex stretching and icon placement wait for the layout-complete event,
 * because both need the final size. Mouse input goes from OnInputEvent to Press, Release or
 * Deselect; these change the selected flag through SetSelected, which calls UpdateVisualState and
 * so ShowStateNode. Focus is held by the owning dialog, not by the button.
 */
#include "gui/widgets/GuiButton.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "app/system/System.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "media/input/KeyEvent.h"
#include "render/buffers/VertexAccess.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiButton, "Ro3.GuiButton", GuiText);

namespace {

constexpr int32_t DEVICE_MOUSE = 1;

// The picture name of each state after the base name.
const char* const kStateSuffixes[4] = {"_n", "_mo", "_dwn", "_dwnmo"};

// A divisor of zero leaves the dividend as it is.
float SafeDivide(float a, float b) { return b != 0.0f ? a / b : a; }

} // namespace

// Settings come in layers: the built-in value, then the GUI system's configuration, then the
// element's own attribute. Colours travel through these layers as names and are looked up once at
// the end, so the last name given decides.
GuiButton::GuiButton(GuiDialog* owner, TiXmlElement* xml)
    : GuiText(owner, xml), mSource("simpleButton"), mImage(), mImageScale(1.0f), mImageX(0.0f), mImageY(0.0f),
      mImageDefaultAspect(false), mForceCull(false), mShapeAspect(0.0f), mAbsWidth(0.0f), mStretch(0.0f),
      mSelected(false), mDisabled(false), mNotifyDown(false), mCurrentState(STATE_NORMAL),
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
    if (gui != nullptr) {
        gui->GetConfigString(mSource, "buttonSrc", "simpleButton");
        mImageScale = gui->GetConfigFloat("imgScale", 1.0f);
    }
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        float width = GetWidth();
        float height = 0.0f;
        // An absolute width wins, and "width" is then not read at all. Failing that, a relative
        // width is taken with a warning. With neither, and no width requested, the default becomes
        // the absolute width. Zero in mAbsWidth means that the width is relative.
        if (reader->ReadFloat(&mAbsWidth, "absWidth", false, 0.0f, 1.0f)) {
        } else if (reader->ReadFloat(&width, "width", false, 0.0f, 1.0f)) {
            LogWarningTo(gLogGui, "Button '%s' uses relative width=%f (consider using absWidth)", GetId().GetText(),
                         static_cast<double>(width));
        } else if (GetRequestedWidth() <= 0.0f) {
            mAbsWidth = GetDefaultWidth();
        }
        mAbsWidth = ClampFinite(mAbsWidth, 0.0f, 1.0f);
        width = ClampFinite(width, 0.0f, 1.0f);
        reader->ReadFloat(&height, "height", false, 0.0f, 1.0f);
        height = ClampFinite(height, 0.0f, 1.0f);
        SetSize(width, height);
        String unused;
        reader->ReadString(&unused, "up", false);
        reader->ReadString(&unused, "down", false);
        reader->ReadString(&unused, "left", false);
        reader->ReadString(&unused, "right", false);
        reader->ReadString(&mSource, "src", false);
        float aspect = 0.0f;
        reader->ReadFloat(&aspect, "aspect", false, -FLT_MAX, FLT_MAX);
        aspect = FiniteOr(aspect, 0.0f);
        // An explicit aspect goes first; otherwise both sizes must be known, so 0.4 by 0.1 gives
        // 4. If neither applies, mShapeAspect stays 0 and CreateSceneNode takes the aspect of the
        // picture.
        if (aspect > 0.0f)
            mShapeAspect = aspect;
        else if (width > 0.0f && height > 0.0f)
            mShapeAspect = width / height;
        reader->ReadString(&mImage, "img", false);
        reader->ReadFloat(&mStretch, "stretch", false, 0.0f, 1.0f);
        mStretch = ClampFinite(mStretch, 0.0f, 1.0f);
        reader->ReadFloat(&mImageScale, "imgScale", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&mImageX, "imgX", false, -FLT_MAX, FLT_MAX);
        reader->ReadFloat(&mImageY, "imgY", false, -FLT_MAX, FLT_MAX);
        mImageScale = FiniteOr(mImageScale, 1.0f);
        mImageX = FiniteOr(mImageX, 0.0f);
        mImageY = FiniteOr(mImageY, 0.0f);
        int32_t flag = 0;
        reader->ReadInt(&flag, "imgDefaultAspect", false, 0, 1);
        mImageDefaultAspect = flag == 1;
        flag = 0;
        reader->ReadInt(&flag, "forceCull", false, 0, 1);
        mForceCull = flag == 1;
        String deprecated;
        if (reader->ReadString(&deprecated, "default", false))
            LogWarningTo(gLogGui,
                         "'default' attribute in button '%s' is deprecated. Use 'okay' or 'back' attribute in "
                         "<dialog> instead.",
                         GetId().GetText());
        static const char* const NOTIFY[] = {"up", "down", "downup", "none"};
        int32_t notify = 0;
        reader->ReadEnum(&notify, "notify", NOTIFY, 4, false, 0);
        // Indexes 1 and 2, "down" and "downup", make Press notify the action handlers.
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

// Falls back to 0.4 both when the configuration has no "buttonWidth" and when there is no GUI
// system.
float GuiButton::GetDefaultWidth() const
{
    GuiSystem* gui = GetGuiSystem();
    return gui != nullptr ? gui->GetConfigFloat("buttonWidth", 0.4f) : 0.4f;
}

float GuiButton::ScaleWidth(float factor) { return Layout(factor); }

// Sizes the button, scales its pictures to match and then lays out the caption in the new width.
// Without stretch the height follows from the width: factor 0.5 and relative width 0.6 give 0.3,
// and a shape aspect of 3 makes that 0.1 high. If no aspect is known, the old height stays and an
// error is logged.
float GuiButton::Layout(float factor)
{
    SnapToPixels();
    const float relative = GetUnscaledWidth();
    float width = mAbsWidth != 0.0f ? mAbsWidth : factor * relative;
    float height = GetHeight();
    if (mStretch == 0.0f) {
        const float aspect = mShapeAspect > 0.0f ? mShapeAspect : GetAspect();
        if (aspect > 0.0f)
            height = width / aspect;
        else
            LogErrorTo(gLogGui, "GuiButton::Layout() %s mShapeAspect == 0.0f!", GetId().GetText());
    } else {
        // A stretched button ignores mAbsWidth and keeps its own height, borrowing the parent's
        // when it has none, and is at least GetPixelHeight() high.
        width = factor * relative;
        if (height <= 0.0f && GetParent() != nullptr)
            height = GetParent()->GetHeight();
        height = std::max(height, GetPixelHeight());
    }
    SetSize(width, height);
    mPictureHeight = height;
    // A state without a picture has a null entry. When one picture serves all states, the entries
    // are the same node; the repeat does no harm because the scale is set, not multiplied.
    for (const Ptr<Node>& state : mStateNodes) {
        if (!state)
            continue;
        state->GetLocal().SetScale(Vector3f(width, GetAspect() * height, 1.0f));
        state->GetLocal().SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    }
    return LayOutText(GetWidth());
}

// Only mExtraNode follows the new height; the state pictures keep the scale that Layout gave them.
bool GuiButton::ExpandHeight(float h)
{
    const bool grown = GuiElement::ExpandHeight(h);
    if (mExtraNode)
        mExtraNode->GetLocal().SetScale(Vector3f(GetWidth(), GetHeight(), 1.0f));
    return grown;
}

Ptr<Node> GuiButton::CreateSceneNode()
{
    Ptr<Node> node = GuiText::CreateSceneNode();
    node->SetName(String("<button id=\"") + GetId() + "\">");
    // Must come before CreateStateNodes, which hangs the pictures below GetSceneNode() and gives
    // up when that is null.
    SetSceneNode(node.Get());
    mCurrentState = STATE_NORMAL;
    CreateStateNodes();
    node->SetGlobalState(MakeBlendingAlpha().Get());
    node->SetGlobalState(MakeAmbientMaterial(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)).Get());
    // The gaps are filled in this order because each step uses the one before: width, then aspect,
    // then height. CreateStateNodes has already set the picture's aspect by now. A width of 0.4
    // with aspect 4 gives a height of 0.1.
    if (GetWidth() <= 0.0f && mAbsWidth == 0.0f)
        mAbsWidth = GetDefaultWidth();
    if (mAbsWidth != 0.0f)
        SetSize(mAbsWidth, GetHeight());
    if (mShapeAspect <= 0.0f)
        mShapeAspect = GetAspect();
    if (GetHeight() <= 0.0f && mShapeAspect > 0.0f)
        SetSize(GetWidth(), GetWidth() / mShapeAspect);
    return node;
}

bool GuiButton::CreateStateNodes()
{
    Node* node = GetSceneNode();
    GuiSystem* gui = GetGuiSystem();
    if (node == nullptr)
        return false;
    Vector3f extent(0.0f, 0.0f, 0.0f);
    bool measured = false;
    // The state pictures are only drawn, placed and hidden, so every button
    // draws the same data; a stretched button moves its pictures' vertices
    // and takes copies of its own.
    const bool share = mStretch == 0.0f;
    auto lookUp = [&](const String& name) -> Ptr<Node> {
        return gui != nullptr ? gui->GetElementSceneObject(name, this, share) : Ptr<Node>();
    };
    // Each picture gets a node of its own above it, so scaling and hiding act on this button's
    // node and not on a picture that other buttons may share. Only state 0 starts visible, unless
    // mForceCull hides it too.
    auto makeState = [&](int32_t index, const Ptr<Node>& picture) {
        Ptr<Node> state(new Node(1, 1));
        static const char* const kStateNames[4] = {"state0", "state1", "state2", "state3"};
        state->SetName(kStateNames[index]);
        state->AttachChild(picture.Get());
        state->SetForceCull(index == 0 ? mForceCull : true);
        node->AttachChild(state.Get());
        mStateNodes[index] = state;
        OnStateNodeCreated(index, state.Get());
    };
    // For "simpleButton" this tries "simpleButton_n" first and then plain "simpleButton". A hit on
    // the plain name means that there is one picture for every state.
    Ptr<Node> normal = lookUp(mSource + kStateSuffixes[0]);
    bool single = false;
    if (!normal) {
        normal = lookUp(mSource);
        single = static_cast<bool>(normal);
    }
    if (!normal) {
        // Without a picture the button still shows its caption; one line tells why.
        LogErrorTo(gLogGui, "GuiButton: SceneObject not found: %s%s", mSource.GetText(), kStateSuffixes[0]);
        SetAspect(1.0f);
        return false;
    }
    makeState(0, normal);
    measured = ComputeSceneSize(normal.Get(), extent);
    if (single) {
        // One picture for every state.
        for (int32_t i = 1; i < 4; ++i)
            mStateNodes[i] = mStateNodes[0];
    } else {
        for (int32_t i = 1; i < 4; ++i) {
            String name = mSource + kStateSuffixes[i];
            Ptr<Node> picture = lookUp(name);
            // A missing "_dwnmo" picture is replaced by the "_dwn" one. Other missing pictures
            // leave their entry null, and the button shows just its caption in that state.
            if (!picture && i == STATE_DOWN_OVER) {
                name = mSource + kStateSuffixes[STATE_DOWN];
                picture = lookUp(name);
            }
            if (!picture) {
                LogErrorTo(gLogGui, "GuiButton: SceneObject not found: %s", name.GetText());
                continue;
            }
            makeState(i, picture);
        }
    }
    // The normal picture alone decides the aspect; one that can't be measured or has no height
    // counts as square.
    const float aspect = measured && extent.y > 0.0f ? extent.x / extent.y : 0.0f;
    SetAspect(aspect > 0.0f ? aspect : 1.0f);
    return true;
}

// Called after a state node is attached and stored. With a single picture for all states it runs
// once, for index 0.
void GuiButton::OnStateNodeCreated(int32_t, Node*) {}

// Squeezes each half of the picture towards its outer edge by k, the picture's aspect divided by
// the button's, so the ends keep their proportions and the middle takes up the extra width. With
// aspect 2 and a button of 0.8 by 0.1, k is 0.25: x 0.2 moves to 0.05 and x 0.9 to 0.975. The x
// values are expected to run from 0 to 1. A result of 0 means that no vertex was moved.
float GuiButton::StretchImageNode(Node* node)
{
    LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(FindFirstLeaf(node));
    if (geometry == nullptr || GetHeight() <= 0.0f || GetWidth() <= 0.0f)
        return 0.0f;
    const float k = GetAspect() / (GetWidth() / GetHeight());
    VertexInterface* vertices = geometry->GetVertices();
    VertexAccess* positions = vertices != nullptr ? vertices->GetVertexAccess(VertexInterface::READ_WRITE,
                                                                              VertexDeclaration::USAGE_POSITION, 0,
                                                                              false)
                                                  : nullptr;
    if (positions == nullptr)
        return 0.0f;
    const int32_t count = std::min(vertices->GetVertexQuantity(), positions->GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        float x = 0.0f;
        // Only the first float of each position, its x, is read and written back; the rest of the
        // element stays as it is.
        std::memcpy(&x, positions->GetElement(i), sizeof x);
        x = x < 0.5f ? k * x : 1.0f - k * (1.0f - x);
        std::memcpy(positions->GetElement(i), &x, sizeof x);
    }
    vertices->ReleaseVertexAccess(positions);
    geometry->UpdateMS(false);
    return k;
}

// Replaces the icon and fits it into the button, so the scene node and the size must be there
// first. Asking again for the name already shown returns at once. A negative scale stands for
// mImageScale.
void GuiButton::SetImage(const String& name, float scale, const Transform* transform)
{
    Node* node = GetSceneNode();
    if (node == nullptr)
        return;
    if (mIconNode) {
        if (name == mImage)
            return;
        mIconNode->DetachFromParent();
        mIconNode = nullptr;
    }
    // Stored before the lookup, so after a failed one mImage still holds the name and the next
    // layout-complete event tries again.
    mImage = name;
    if (scale < 0.0f)
        scale = mImageScale;
    GuiSystem* gui = GetGuiSystem();
    Ptr<Node> icon = gui != nullptr ? gui->GetElementSceneObject(name, this) : Ptr<Node>();
    if (!icon || icon->GetUsedQuantity() == 0) {
        LogErrorTo(gLogGui, "Image not found (src=\"%s\")", name.GetText());
        return;
    }
    // The fitting below overwrites the scale and translation of the outermost icon node. The
    // wrapper takes those values, so the caller's transform survives beneath it.
    if (transform != nullptr) {
        icon->GetLocal() = *transform;
        Ptr<Node> wrapper(new Node(1, 1));
        wrapper->AttachChild(icon.Get());
        icon = wrapper;
    }
    icon->SetName("icon");
    mIconNode = icon;
    node->AttachChild(icon.Get());
    float ix = 1.0f;
    float iy = 1.0f;
    Vector3f m(0.0f, 0.0f, 0.0f);
    Vector3f maximum(0.0f, 0.0f, 0.0f);
    if (mImageDefaultAspect && ComputeSceneBounds(icon.Get(), m, maximum)) {
        ix = maximum.x - m.x;
        iy = maximum.y - m.y;
    } else {
        // Without measured bounds the icon is treated as a unit square at the origin; this clears
        // whatever the failed measuring may have left in m.
        m = Vector3f(0.0f, 0.0f, 0.0f);
    }
    const float ia = SafeDivide(ix, iy);
    // Half of the share that scaling leaves free, which keeps the icon centred: scale 0.5 gives
    // 0.25, a quarter on either side.
    const float u = (1.0f - scale) / 2.0f;
    const float aspect = GetAspect();
    const float width = GetWidth();
    const float height = GetHeight();
    Vector3f translation;
    float sx = 0.0f;
    float sy = 0.0f;
    // An icon wider in shape than the button is limited by the width, otherwise by the height. In
    // a button of 0.4 by 0.2 with aspect 2, at scale 1, a 4 by 1 icon becomes 0.4 by 0.1 and moves
    // 0.05 in y to the middle. A 1 by 1 icon becomes 0.2 by 0.2 and moves 0.1 in x.
    if (ia >= aspect) {
        sx = SafeDivide(width, ix);
        sy = SafeDivide(aspect * height, ix);
        translation = Vector3f(u * sx - m.x * sx, (height - sx * iy) / 2.0f + SafeDivide(u * sy, ia) - m.y * sx,
                               -m.z * sx);
    } else {
        sx = SafeDivide(width, iy * aspect);
        sy = SafeDivide(height, iy);
        translation = Vector3f(u * sx + (width - sy * ix) / 2.0f - m.x * sy, SafeDivide(u * sy, ia) - m.y * sy,
                               -m.z * sy);
    }
    icon->GetLocal().SetScale(Vector3f(scale * sx, scale * sy, scale));
    // The imgX and imgY offsets are added after the fitting, so the icon's scale does not change
    // them.
    icon->GetLocal().SetTranslate(translation + Vector3f(mImageX, mImageY, 0.0f));
    // The caption draws over the icon.
    if (Node* text = GetContentNode()) {
        if (text->GetParent() == node) {
            // Holds a reference while the caption has no parent; without it the detach could free
            // the node before it is attached again.
            Ptr<Node> keep(text);
            node->DetachChild(text);
            node->CompactChildren();
            node->AttachChild(text);
        }
    }
    node->UpdateRS();
    if (System* system = GetSystem())
        node->Bind(system->GetRenderer(), nullptr);
}

// The colour goes onto the current icon and is not remembered, so an icon set later does not take
// it over.
void GuiButton::SetImageColor(const ColorRGBA& color)
{
    if (!mIconNode)
        return;
    Ptr<MaterialState> material = MakeAmbientMaterial(color);
    material->SetName("imageMat");
    mIconNode->SetGlobalState(material.Get());
    mIconNode->UpdateRS();
}

// The result tells whether the state changed. Press and Release rely on it to notify once per
// change, however often they are called.
bool GuiButton::SetSelected(bool selected)
{
    if (selected == mSelected)
        return false;
    mSelected = selected;
    UpdateVisualState();
    return true;
}

// Drops the pressed state without notifying anyone, which is how a click is abandoned when the
// mouse button comes up outside.
bool GuiButton::Deselect()
{
    return mSelected ? SetSelected(false) : false;
}

void GuiButton::SetDisabled(bool disabled)
{
    // The grey tint is applied only on the change to disabled, and UpdateSceneNode is called only
    // on the change back.
    if (disabled && !mDisabled)
        SetMaterialColor(ColorRGBA(0.4f, 0.4f, 0.4f, 1.0f), 0.0f, 7.5f);
    else if (!disabled && mDisabled)
        UpdateSceneNode();
    if (disabled == mDisabled)
        return;
    mDisabled = disabled;
    // GetOwner() needs no null check here, because HasFocus is true only when there is an owner.
    if (disabled && HasFocus())
        GetOwner()->MoveFocus(GuiDialog::NEXT, this);
}

void GuiButton::SetHighlighted(bool highlighted)
{
    // Focus reuses the hover flag, so a button highlighted by a focus event shows the same picture
    // as one under the pointer.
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

// True only when the handlers were notified. Pressing a button that is already selected changes
// nothing and gives false.
bool GuiButton::Press()
{
    if (SetSelected(true) && mNotifyDown) {
        NotifyElementAction(this);
        return true;
    }
    return false;
}

// Notifies only if the button was selected, so letting go over a button that was never pressed
// triggers no action. The result is true either way.
bool GuiButton::Release()
{
    if (SetSelected(false))
        NotifyElementAction(this);
    return true;
}

// Stored as well as applied, because UpdateVisualState sets the caption colour again from mColor
// at every state change.
void GuiButton::SetColor(const ColorRGBA& color)
{
    mColor = color;
    GuiText::SetColor(color);
}

void GuiButton::UpdateVisualState()
{
    GuiText::SetColor(mSelected ? mColorSelected : mColor);
    const int32_t hover = IsMouseOver() ? 1 : 0;
    // Adding the hover bit relies on each "over" state following directly after its plain one:
    // selected and hovered gives STATE_DOWN + 1, which has to be STATE_DOWN_OVER.
    ShowStateNode(mSelected ? STATE_DOWN + hover : hover);
}

void GuiButton::ShowStateNode(int32_t index)
{
    if (index < STATE_NORMAL || index > STATE_DOWN_OVER)
        return;
    // Hiding has to come before showing: with one picture for all states both entries are the same
    // node, and the reverse order would leave it hidden.
    if (Node* current = mStateNodes[mCurrentState].Get())
        current->SetForceCull(true);
    mCurrentState = index;
    if (Node* shown = mStateNodes[index].Get())
        shown->SetForceCull(mForceCull);
}

void GuiButton::SetMouseOver(bool over)
{
    GuiElement::SetMouseOver(over);
    GuiDialog* dialog = GetOwner();
    // Hovering takes the focus only while the dialog has no mark; the picture and colour change in
    // either case.
    if (over && dialog != nullptr && dialog->GetMark() == nullptr)
        TakeFocus();
    UpdateVisualState();
}

// A left press over the button is consumed here and gives the focus to whichever button it
// presses. Letting go over the button completes the click only if it still has the focus; letting
// go elsewhere abandons it, and that event still goes on to GuiElement. Hidden or disabled buttons
// ignore all input.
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
                    // Linked elements go before the button itself, and the first one under the
                    // pointer gets the press. If that element is not a button, the press is
                    // consumed without effect.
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
    // On a focus change either the handlers are notified or the highlight changes, never both. The
    // false result leaves the event unconsumed.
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
    if (event->IsDerived(GuiEventLayoutComplete::TYPE)) {
        if (mStretch != 0.0f && mStateNodes[0]) {
            mStretch = StretchImageNode(mStateNodes[0].Get());
            // Entries that share the normal picture's node are skipped, since moving the same
            // vertices twice would squeeze the ends a second time.
            for (int32_t i = 1; i < 4; ++i)
                if (mStateNodes[i] && mStateNodes[i] != mStateNodes[0])
                    StretchImageNode(mStateNodes[i].Get());
        }
        // The icon named in the attributes is first created here, as its fitting needs the width
        // and height that the layout has just settled.
        if (!mImage.IsEmpty())
            SetImage(mImage, mImageScale, nullptr);
    }
    return GuiElement::OnGuiEvent(event);
}

} // namespace Ro3
