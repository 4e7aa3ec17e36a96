/*
 * Holds what GUI elements have in common: template attributes, position and size, scene nodes,
 * mouse hover, id patterns and visibility. The constructor reads the attributes, BuildSceneNode
 * takes the node from CreateSceneNode, and later moves flow from mX and mY into the scene node
 * and, through SnapToPixels, into the content node. Positions are relative to the parent; summed
 * up, x divided by the screen ratio and y are shares of the window. Hover changes go to the
 * tooltips and to the owner dialog, which also receives ad sizes and relinks its buttons when
 * visibility changes.
 */
#include "gui/elements/GuiElement.h"

#include "app/application/Application.h"
#include "core/objects/Rtti.h"
#include "gui/dialogs/GuiAdSlot.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/stack/GuiStack.h"
#include "gui/widgets/GuiButton.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "render/states/AlphaState.h"
#include "render/states/ColorState.h"
#include "render/states/CullState.h"
#include "render/states/FogState.h"
#include "render/states/MaterialState.h"
#include "render/states/ZBufferState.h"
#include "scene/Node.h"
#include "scene/geometry/LPolyline.h"

#include <tinyxml.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiElement, "Ro3.GuiElement", RttiObject);

namespace {

const char* const kNotifyHoverValues[] = {"none", "over", "out", "both"};

// The key event's mouse event when it comes from the mouse device, else null.
const MouseEvent* MouseOfKeyEvent(const Event* event)
{
    const KeyEvent* key = dynamic_cast<const KeyEvent*>(event);
    if (key == nullptr || key->GetDevice() != 1)
        return nullptr;
    return key->GetMouseEvent();
}

// A null template has no attributes, so it is tested before the reader is asked.
bool HasXmlAttribute(const TiXmlElement* xml, const GuiAttributeReader& reader, const char* name)
{
    return xml != nullptr && reader.HasAttribute(name);
}

} // namespace

GuiElement::GuiElement(GuiDialog* owner, TiXmlElement* xml)
    : mId(), mParent(nullptr), mOwner(owner), mAttributeReader(nullptr), mRequestedWidth(0.0f),
      mRequestedHeight(0.0f), mX(0.0f), mY(0.0f), mBaseX(0.0f), mBaseY(0.0f), mWidth(1.0f), mHeight(0.0f),
      mTemplateWidth(1.0f), mLayer(0), mSceneNode(), mContentNode(), mPixelExact(true), mAspect(1.0f), mDebugFrame(), mUserId(),
      mTooltip(), mTooltipHud("tooltip"), mTooltipOpenDelay(0.0f), mTooltipCloseDelay(2.0f), mMouseOver(false),
      mNotifyHover(NOTIFY_NONE), mTooltipText(), mGuiAd(nullptr), mLastMouseX(-1.0f), mLastMouseY(-1.0f),
      mIgnoreLayoutHeight(false)
{
    // The configured tooltip values come first, so that the attributes of the template read below
    // can replace them.
    if (GuiSystem* guiSystem = GetGuiSystem()) {
        guiSystem->GetConfigString(mTooltipHud, "tooltipHud", "tooltip");
        mTooltipOpenDelay = guiSystem->GetConfigFloat("tooltipOpen", 0.0f);
        mTooltipCloseDelay = guiSystem->GetConfigFloat("tooltipClose", 2.0f);
    }

    mAttributeReader = new GuiAttributeReader(xml, owner);
    GuiAttributeReader& reader = *mAttributeReader;
    reader.ReadString(&mId, "id", false);
    reader.ReadFloat(&mBaseX, "x", false, -FLT_MAX, FLT_MAX);
    reader.ReadFloat(&mBaseY, "y", false, -FLT_MAX, FLT_MAX);
    // The template position stays in mBaseX and mBaseY, because SetX, SetY and SetPosition take
    // offsets from it.
    mX = mBaseX;
    mY = mBaseY;
    // A width or height that is present is also the requested one, even out of range.
    reader.ReadFloat(&mWidth, "width", false, 0.0f, 1.0f);
    if (HasXmlAttribute(xml, reader, "width"))
        mRequestedWidth = mWidth;
    // Kept apart because ScaleWidth overwrites mWidth.
    mTemplateWidth = mWidth;
    reader.ReadFloat(&mHeight, "height", false, 0.0f, 1.0f);
    if (HasXmlAttribute(xml, reader, "height"))
        mRequestedHeight = mHeight;
    reader.ReadString(&mTooltip, "tooltip", false);
    reader.ReadString(&mTooltipHud, "tooltipHud", false);
    reader.ReadFloat(&mTooltipOpenDelay, "tooltipOpen", false, 0.0f, FLT_MAX);
    // The open delay is the lower bound of the close delay, so it has to be read first.
    reader.ReadFloat(&mTooltipCloseDelay, "tooltipClose", false, mTooltipOpenDelay, FLT_MAX);
    reader.ReadString(&mUserId, "userid", false);
    reader.ReadEnum(&mNotifyHover, "notifyhover", kNotifyHoverValues, 4, false, NOTIFY_NONE);
    reader.ReadInt(&mLayer, "layer", false, INT32_MIN, INT32_MAX);
    int32_t ignoreLayoutHeight = 0;
    reader.ReadInt(&ignoreLayoutHeight, "ignoreLayoutHeight", false, 0, 1);
    mIgnoreLayoutHeight = ignoreLayoutHeight != 0;
}

GuiElement::~GuiElement()
{
    // Null when ReleaseAttributeReader has already run, which delete accepts.
    delete mAttributeReader;
    // A parent node can still hold these nodes, so each is detached; otherwise it would stay in
    // the scene after its element is gone.
    if (mDebugFrame)
        mDebugFrame->DetachFromParent();
    if (mContentNode)
        mContentNode->DetachFromParent();
    if (mSceneNode)
        mSceneNode->DetachFromParent();
}

void GuiElement::ReservedHook(int32_t) {}

void GuiElement::BuildSceneNode()
{
    Ptr<Node> node = CreateSceneNode();
    SetSceneNode(node.Get());
}

void GuiElement::OnLoaded() {}

// Places the node at once, so a node set after the element was moved still starts at the current
// position.
void GuiElement::SetSceneNode(Node* node)
{
    mSceneNode = node;
    PlaceSceneNode();
}

void GuiElement::SetContentNode(Node* node) { mContentNode = node; }

Ptr<Node> GuiElement::CreateSceneNode()
{
    Ptr<Node> node(new Node(1, 1));
    node->SetName(String("<element id=\"") + mId + "\">");
    return node;
}

// Builds a closed outline of the unit square, the fifth point repeating the first, and scales its
// height by the aspect: an aspect of 2 gives a frame 1 wide and 0.5 high. Outside developer mode
// the result is null and mDebugFrame stays unset. The frame is attached only if the scene node
// exists already, and it starts hidden until SetDebugFrameVisible shows it.
Ptr<Spatial> GuiElement::CreateDebugFrame(const ColorRGBA& color)
{
    if (!Application::IsDeveloperMode())
        return Ptr<Spatial>();
    Array<Vector3f> points;
    points.Append(Vector3f(0.0f, 0.0f, 0.0f));
    points.Append(Vector3f(1.0f, 0.0f, 0.0f));
    points.Append(Vector3f(1.0f, 1.0f, 0.0f));
    points.Append(Vector3f(0.0f, 1.0f, 0.0f));
    points.Append(Vector3f(0.0f, 0.0f, 0.0f));
    Ptr<LPolyline> frame(new LPolyline(points, true, true));
    frame->SetGlobalState(new ColorState(color, true));
    MaterialState::Description material{color, color, color, color, 0.0f};
    frame->SetGlobalState(new MaterialState(material));
    frame->SetGlobalState(new AlphaState(true, 4, 5, false, GlobalState::CF_ALWAYS, 0.0f));
    frame->SetGlobalState(new ZBufferState(false, false, GlobalState::CF_LEQUAL));
    frame->SetGlobalState(new CullState());
    frame->SetName(String("wireframe-") + mId);
    frame->GetLocal().SetScale(Vector3f(1.0f, 1.0f / mAspect, 1.0f));
    if (mSceneNode)
        mSceneNode->AttachChild(frame.Get());
    mDebugFrame = frame.Get();
    SetDebugFrameVisible(false);
    return Ptr<Spatial>(frame.Get());
}

// Checks the template for errors and drops the reader. Every attribute must have been read before,
// since mAttributeReader is null from here on; a second call does nothing. The result is false in
// both cases.
bool GuiElement::ReleaseAttributeReader()
{
    if (mAttributeReader != nullptr) {
        mAttributeReader->CheckForErrors();
        delete mAttributeReader;
        mAttributeReader = nullptr;
    }
    return false;
}

// Scales from the unscaled width, not the current one, so repeated calls do not add up, and
// returns the new height. With an unscaled width of 0.5, a factor of 0.5 and an aspect of 2, the
// width becomes 0.25 and the height 0.125.
float GuiElement::ScaleWidth(float factor)
{
    SnapToPixels();
    mWidth = GetUnscaledWidth() * factor;
    mHeight = mAspect != 0.0f ? mWidth / mAspect : 0.0f;
    const float pixel = GetPixelHeight();
    // Keeps the height at one pixel or more; written as a negation so that a height that is not a
    // number is replaced too.
    if (!(mHeight >= pixel))
        mHeight = pixel;
    return mHeight;
}

// Only grows the height; true tells the caller that it changed.
bool GuiElement::ExpandHeight(float h)
{
    if (h > mHeight) {
        mHeight = h;
        return true;
    }
    return false;
}

// Adds the offsets of all ancestors: an element at x 0.1 in a parent at 0.2 without further
// ancestors lies at 0.3.
void GuiElement::GetAbsolutePosition(float& x, float& y) const
{
    x = mX;
    y = mY;
    for (const GuiElement* parent = mParent; parent != nullptr; parent = parent->GetParent()) {
        x += parent->GetX();
        y += parent->GetY();
    }
}

void GuiElement::PlaceSceneNode()
{
    if (!mSceneNode)
        return;
    // Only x and y belong to the element; the depth the node already has is kept.
    const float z = mSceneNode->GetLocal().GetTranslate().z;
    mSceneNode->GetLocal().SetTranslate(Vector3f(mX, mY, z));
}

void GuiElement::SetX(float dx)
{
    // The offset counts from the template position, so it replaces the previous one: with a base
    // of 0.2, calling SetX(0.1) twice leaves 0.3. mX must change before SnapToPixels, which
    // computes the pixel position from it.
    mX = mBaseX + dx;
    SnapToPixels();
    PlaceSceneNode();
}

void GuiElement::SetY(float dy)
{
    mY = mBaseY + dy;
    SnapToPixels();
    PlaceSceneNode();
}

void GuiElement::SetPosition(float dx, float dy)
{
    mX = mBaseX + dx;
    mY = mBaseY + dy;
    SnapToPixels();
    PlaceSceneNode();
}

// Tracks whether the mouse is over the element and always returns false, so the event is never
// reported as taken. An invisible element returns first and keeps its old hover state.
bool GuiElement::OnInputEvent(Event* event)
{
    if (!IsVisible())
        return false;
    // The last position is kept only for key events of the mouse device; after any other event, a
    // plain mouse move included, it reads -1.
    mLastMouseX = -1.0f;
    mLastMouseY = -1.0f;
    if (const MouseEvent* mouse = MouseOfKeyEvent(event)) {
        mLastMouseX = mouse->GetX();
        mLastMouseY = mouse->GetY();
    }
    if (!AcceptsInputEvent(event))
        return false;
    const bool inside = IsMouseInside(event);
    // Comparing with the stored state makes tooltip and notification fire once per crossing, not
    // on every mouse move.
    if (inside && !mMouseOver) {
        SetMouseOver(true);
        if (mNotifyHover == NOTIFY_OUT || mNotifyHover == NOTIFY_BOTH)
            NotifyElementAction(this);
    } else if (!inside && mMouseOver) {
        SetMouseOver(false);
        if (mNotifyHover == NOTIFY_OVER || mNotifyHover == NOTIFY_BOTH)
            NotifyElementAction(this);
    }
    return false;
}

bool GuiElement::OnGuiEvent(Event* event)
{
    // Waits for the completed layout, because the slot is computed from the element's width and
    // height.
    if (mGuiAd == nullptr || mOwner == nullptr || dynamic_cast<GuiEventLayoutComplete*>(event) == nullptr)
        return false;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    mGuiAd->GetSize(sizeX, sizeY);
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    mGuiAd->GetCorner(0, x0, y0);
    mGuiAd->GetCorner(1, x1, y1);
    // Dividing by the screen ratio turns the width into a share of the window width. An element
    // 0.4 wide with size factor 1, corners from 0 to 0.5 and a ratio of 4/3 gives 0.4 * 0.5 /
    // (4/3) = 0.15.
    const float width = mWidth * sizeX * (x1 - x0) / GetScreenRatio();
    const float height = mHeight * sizeY * (y1 - y0);
    mOwner->AddGuiAdSlot(GuiAdSlot(mGuiAd->GetSlotId(), mId, width, height));
    return false;
}

void GuiElement::NotifyElementAction(GuiElement* element)
{
    // A dialog is its own owner, so without the second test this call could come back to itself
    // without end.
    if (mOwner != nullptr && static_cast<GuiElement*>(mOwner) != this)
        mOwner->NotifyElementAction(element);
}

bool GuiElement::AcceptsInputEvent(Event* event)
{
    if (dynamic_cast<MouseEvent*>(event) != nullptr)
        return true;
    const KeyEvent* key = dynamic_cast<const KeyEvent*>(event);
    return key != nullptr && key->GetDevice() == 1;
}

// Subtracts only the element's own offset, so the event must already be in the parent's
// coordinates. False, with x and y untouched, when the event carries no mouse position.
bool GuiElement::GetLocalMousePosition(Event* event, float& x, float& y)
{
    if (const MouseEvent* mouse = dynamic_cast<const MouseEvent*>(event)) {
        x = mouse->GetX() - mX;
        y = mouse->GetY() - mY;
        return true;
    }
    if (const MouseEvent* mouse = MouseOfKeyEvent(event)) {
        x = mouse->GetX() - mX;
        y = mouse->GetY() - mY;
        return true;
    }
    return false;
}

bool GuiElement::IsMouseInside(Event* event)
{
    float x = 0.0f;
    float y = 0.0f;
    // An event without a position counts as inside.
    if (!GetLocalMousePosition(event, x, y))
        return true;
    return x >= 0.0f && x < mWidth && y >= 0.0f && y < mHeight;
}

bool GuiElement::Contains(float px, float py) const
{
    // OnInputEvent stores -1 for "no position", so negative points are refused even if the element
    // itself starts at a negative offset.
    if (px < 0.0f || py < 0.0f)
        return false;
    const float x = px - mX;
    const float y = py - mY;
    return x >= 0.0f && x < mWidth && y >= 0.0f && y < mHeight;
}

void GuiElement::SetMouseOver(bool over)
{
    // The state is kept even when no GUI system can be reached, as with a dialog that has no
    // stack; only the tooltip is left out then.
    mMouseOver = over;
    GuiStack* stack = mOwner != nullptr ? mOwner->GetStack() : nullptr;
    GuiSystem* guiSystem = stack != nullptr ? stack->GetGuiSystem() : nullptr;
    if (guiSystem == nullptr)
        return;
    if (over)
        guiSystem->OpenTooltip(this);
    else
        guiSystem->CloseTooltip(this);
}

// The text before the first "#" must match, then all digits at that place are skipped, then the
// rest must be equal: row#_x matches row12_x. Since all digits are taken, a#1 does not match a11.
bool GuiElement::MatchesId(const String& pattern) const
{
    const int32_t hash = pattern.Find('#');
    const int32_t idLength = mId.GetLength();
    // "#" may stand at the very end of the id too: row# matches row as well as row12.
    if (hash >= 0 && hash <= idLength && std::strncmp(pattern.GetText(), mId.GetText(), static_cast<size_t>(hash)) == 0) {
        int32_t digits = 0;
        while (hash + digits < idLength && mId.GetText()[hash + digits] >= '0' && mId.GetText()[hash + digits] <= '9')
            ++digits;
        // The pattern after "#" against the id after the digits, whole: a#c does not match a12.
        return std::strcmp(pattern.GetText() + hash + 1, mId.GetText() + hash + digits) == 0;
    }
    return pattern == mId || pattern == "*";
}

// The digits at the end of the id as a number: row12 gives 12. An id without them gives 0, just
// like row0; HasIdNumber tells the two apart.
int32_t GuiElement::GetIdNumber() const
{
    int32_t start = mId.GetLength();
    while (start > 0 && mId.GetText()[start - 1] >= '0' && mId.GetText()[start - 1] <= '9')
        --start;
    int64_t value = 0;
    for (int32_t i = start; i < mId.GetLength(); ++i) {
        // The check after each digit stops the 64-bit value long before it could overflow, so a
        // longer number ends as INT32_MAX.
        value = value * 10 + (mId.GetText()[i] - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

bool GuiElement::HasIdNumber() const
{
    if (mId.IsEmpty())
        return false;
    const char last = mId.GetText()[mId.GetLength() - 1];
    return last >= '0' && last <= '9';
}

// Cuts the digits GetIdNumber reads: row12 gives row, and an id of digits only gives an empty
// text.
void GuiElement::GetIdBase(String& out) const
{
    int32_t end = mId.GetLength();
    while (end > 0 && mId.GetText()[end - 1] >= '0' && mId.GetText()[end - 1] <= '9')
        --end;
    out = String(end, mId.GetText());
}

// A plain element can only find itself; the flag has no effect here.
GuiElement* GuiElement::FindElement(const String& id, const Rtti& type, bool)
{
    return MatchesId(id) && IsDerived(type) ? this : nullptr;
}

GuiElement* GuiElement::FindElementById(const String& id, bool) { return MatchesId(id) ? this : nullptr; }

int32_t GuiElement::CollectElements(const Rtti& type, Array<GuiElement*>& out, bool)
{
    if (!IsDerived(type))
        return 0;
    out.Append(this);
    return 1;
}

// Content is measured in pixels. Pixel-exact content keeps scale 1 and is placed in window pixels;
// otherwise it is scaled down to GUI units, so that with a window height of 600 a content height
// of 300 becomes 0.5. Without a content node only the flag changes.
void GuiElement::SetPixelExact(bool pixelExact)
{
    if (pixelExact == mPixelExact)
        return;
    mPixelExact = pixelExact;
    if (!mContentNode)
        return;
    if (pixelExact) {
        mContentNode->GetLocal().SetScale(Vector3f(1.0f, 1.0f, 1.0f));
    } else {
        const float height = static_cast<float>(GetWindowHeight());
        mContentNode->GetLocal().SetScale(Vector3f(1.0f / (GetPixelAspect() * height), 1.0f / height, 1.0f));
    }
    // The two modes place the content differently, so the position is computed anew after the
    // switch.
    SnapToPixels();
}

void GuiElement::SetDebugFrameVisible(bool visible)
{
    if (mDebugFrame)
        mDebugFrame->SetForceCull(!visible);
}

bool GuiElement::AttachController(Controller* controller)
{
    if (!mSceneNode || controller == nullptr)
        return false;
    mSceneNode->AttachController(controller);
    return true;
}

void GuiElement::DetachController(Controller* controller)
{
    if (mSceneNode && controller != nullptr)
        mSceneNode->DetachController(controller);
}

void GuiElement::SetVisible(bool visible)
{
    if (mSceneNode)
        mSceneNode->SetForceCull(!visible);
    // Button overlaps may have changed.
    if (mOwner == nullptr)
        return;
    // The list serves only to learn whether a button is affected; relinking is skipped when there
    // is none. It follows the cull change because the links concern visible buttons.
    Array<GuiElement*> buttons(0, 1);
    if (IsDerived(GuiButton::TYPE) || CollectElements(GuiButton::TYPE, buttons, true) > 0)
        mOwner->LinkButtons();
}

// An element without a scene node counts as invisible and so gets no hover handling. Hidden
// ancestors are not looked at.
bool GuiElement::IsVisible() const { return mSceneNode && !mSceneNode->GetForceCull(); }

// Takes back the colour set by SetMaterialColor, which is held as a fog state on the scene node;
// UpdateRS then renews the render states.
void GuiElement::UpdateSceneNode()
{
    if (!mSceneNode)
        return;
    mSceneNode->DetachGlobalState(GlobalState::FOG);
    mSceneNode->UpdateRS();
}

// Colours the element through fog, with start and end as the fog range. HasMaterialState reports
// it until UpdateSceneNode removes it.
void GuiElement::SetMaterialColor(const ColorRGBA& color, float start, float end)
{
    if (!mSceneNode)
        return;
    FogState* fog = new FogState();
    fog->Enabled = true;
    fog->Color = color;
    fog->Start = start;
    fog->End = end;
    mSceneNode->SetGlobalState(fog);
    mSceneNode->UpdateRS();
}

bool GuiElement::HasMaterialState() const
{
    return mSceneNode && mSceneNode->GetGlobalState(GlobalState::FOG) != nullptr;
}

// Pixel-exact content gets its world position in whole pixels, worked out from the absolute
// position; it has to be called again when the element or an ancestor moves. Adding 0.5 before
// cutting rounds to the nearest pixel: y 0.251 in a window 600 high is 150.6, which becomes 151.
// Other content sits at the origin of its parent node.
void GuiElement::SnapToPixels()
{
    if (!mContentNode)
        return;
    if (mPixelExact) {
        float ax = 0.0f;
        float ay = 0.0f;
        GetAbsolutePosition(ax, ay);
        const float width = static_cast<float>(GetWindowWidth());
        const float height = static_cast<float>(GetWindowHeight());
        const float z = mContentNode->GetWorld().GetTranslate().z;
        mContentNode->GetWorld().SetTranslate(Vector3f(std::trunc(ax / GetScreenRatio() * width + 0.5f),
                                                       std::trunc(ay * height + 0.5f), z));
        // The position was written to the world transform directly, so that transform is marked as
        // current.
        mContentNode->SetWorldIsCurrent(true);
    } else {
        mContentNode->SetWorldIsCurrent(false);
        mContentNode->GetLocal().SetTranslate(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

bool GuiElement::Overlaps(const GuiElement* other) const
{
    if (other == nullptr)
        return false;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    // Absolute positions are needed because the two elements may have different parents.
    GetAbsolutePosition(x1, y1);
    other->GetAbsolutePosition(x2, y2);
    const float w1 = GetWidth();
    const float h1 = GetHeight();
    const float w2 = other->GetWidth();
    const float h2 = other->GetHeight();
    // The margin of 0.001 keeps neighbours that merely touch from counting: one from x 0 to 0.5
    // and one starting at 0.5 do not overlap.
    return y1 < y2 + h2 - 0.001f && y2 < y1 + h1 - 0.001f && x1 < x2 + w2 - 0.001f && x2 < x1 + w1 - 0.001f;
}

} // namespace Ro3
