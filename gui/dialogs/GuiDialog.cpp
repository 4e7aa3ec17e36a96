/*
 * Reads a dialog's attributes from its XML element and runs its keyboard focus, text lookup,
 * element updates and animator. When the layout is complete, OnGuiEvent links overlapping buttons,
 * finds the focus, okay and back elements and sets the first focus; key events that no element
 * takes then move that focus or press a button. Showing, hiding, closing and focus moves to other
 * dialogs go through the stack, which MarkClosed clears, so the code checks mStack before using
 * it. The dialog owns its animator and deletes it on replacement or destruction.
 */
#include "gui/dialogs/GuiDialog.h"

// The element header uses its node pointers inline.
#include "scene/Node.h"

#include "gui/dialogs/GuiHUD.h"

#include "app/system/System.h"
#include "core/system/LogCategories.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/animators/GuiAnimator.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventDeselectGroup.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiGauge.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiSlider.h"
#include "media/input/KeyEvent.h"
#include "scene/GeometryNode.h"
#include "scene/Node.h"

#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiDialog, "Ro3.GuiDialog", GuiLayout);

// The position in this table is the animation kind stored in mAnimationIn and mAnimationOut, for
// example 8 for "popin", so reordering the words changes what the stored numbers mean. The length
// 11 is repeated in FindAnimationKind and in the two ReadEnum calls of the constructor.
const char* const GuiDialog::ANIMATION_KEYWORDS[11] = {"none",   "rollin",  "rollout",    "scrollup",
                                                       "flipin", "flipout", "flipinleft", "flipoutleft",
                                                       "popin",  "popout",  "tooltip"};

namespace {

// Engine key codes of the platform system's key table.
constexpr int32_t KEY_RIGHT = 12;
constexpr int32_t KEY_UP = 13;
constexpr int32_t KEY_LEFT = 14;
constexpr int32_t KEY_DOWN = 15;
constexpr int32_t KEY_ESC = 16;
constexpr int32_t KEY_RETURN = 17;
constexpr int32_t KEY_TAB = 18;
constexpr int32_t KEY_NUM_ENTER = 56;
constexpr int32_t DEVICE_KEYBOARD = 0;

constexpr int32_t ID_COUNTER_BUCKETS = 128;

// Prefers the stack's own GUI system and falls back to the global one. The result may still be
// null, which the constructor checks.
GuiSystem* GuiSystemOf(GuiStack* stack)
{
    if (stack != nullptr && stack->GetGuiSystem() != nullptr)
        return stack->GetGuiSystem();
    return GetGuiSystem();
}

// Gives log calls an empty text for a null element, since a null pointer must not reach a %s.
const char* IdText(const GuiElement* element)
{
    return element != nullptr ? element->GetId().GetText() : "";
}

// The run-time type check comes before the static cast, so null and elements of other types both
// give null and callers need only one test.
GuiButton* AsButton(GuiElement* element)
{
    return element != nullptr && element->IsDerived(GuiButton::TYPE) ? static_cast<GuiButton*>(element) : nullptr;
}

bool IsShiftHeld()
{
    System* system = GetSystem();
    return system != nullptr && system->IsShiftDown();
}

} // namespace

// Ignores case and returns the table index, so "RollIn" gives 1. An unknown word gives -1, the
// same value the members start with.
int32_t GuiDialog::FindAnimationKind(const String& keyword)
{
    for (int32_t kind = 0; kind < 11; ++kind)
        if (keyword.EqualsNoCase(String(ANIMATION_KEYWORDS[kind])))
            return kind;
    return -1;
}

// A dialog is the root of its element tree, hence the null parent passed to the layout base. The
// GUI-wide settings are read first and then serve as defaults for the dialog's own attributes, so
// a dialog overrides them only where it says so.
GuiDialog::GuiDialog(GuiStack* stack, TiXmlElement* xml)
    : GuiLayout(nullptr, xml, DIRECTION_VERTICAL), mModal(false), mLoading(true), mKeepHidden(false), mStack(stack),
      mLastFocusButton(nullptr), mFocusButton(nullptr), mMark(nullptr), mDefaultFocusButton(nullptr),
      mOkayButton(nullptr), mBackId("back"), mBackButton(nullptr), mAnimator(nullptr), mLayoutComplete(false),
      mClosed(false), mAllowKeyFocus(true), mIdCounters(ID_COUNTER_BUCKETS), mHAlign(1), mVAlign(1), mBorder(0.0f),
      mAnimationIn(-1), mAnimationOut(-1), mHostView(nullptr)
{
    GuiSystem* gui = GuiSystemOf(stack);
    float rootAspect = 1.0f;
    String rootIn;
    String rootOut;
    if (gui != nullptr) {
        rootAspect = gui->GetConfigFloat("aspect", 1.0f);
        gui->GetConfigString(rootIn, "animationIn", "");
        gui->GetConfigString(rootOut, "animationOut", "");
    }
    mAnimationIn = FindAnimationKind(rootIn);
    mAnimationOut = FindAnimationKind(rootOut);

    GuiAttributeReader* reader = GetAttributeReader();
    if (reader != nullptr) {
        static const char* const STRETCH[] = {"off", "width"};
        static const char* const HALIGN[] = {"left", "center", "right"};
        static const char* const VALIGN[] = {"top", "center", "bottom"};
        static const char* const MODAL[] = {"no", "yes"};
        // The element base has read "width" already (0 when absent: the full width).
        const float width = GetRequestedWidth() > 0.0f ? GetRequestedWidth() : 1.0f;
        float aspect = rootAspect;
        reader->ReadFloat(&aspect, "aspect", false, 0.1f, 10.0f);
        int32_t stretch = 0;
        reader->ReadEnum(&stretch, "stretch", STRETCH, 2, false, 0);
        // Stretching replaces the aspect, even one given as an attribute. With a screen ratio of
        // 1.6 a requested width of 0.5 becomes 0.8.
        if (stretch == 1)
            aspect = GetScreenRatio();
        // With an aspect of 1 the requested width stays as it was read, so an absent width remains
        // 0 and is not turned into an explicit 1.
        if (aspect != 1.0f)
            SetRequestedWidth(width * aspect);
        reader->ReadEnum(&mHAlign, "halign", HALIGN, 3, false, 1);
        reader->ReadEnum(&mVAlign, "valign", VALIGN, 3, false, 1);
        int32_t modal = 0;
        reader->ReadEnum(&modal, "modal", MODAL, 2, false, 0);
        mModal = modal == 1;
        reader->ReadString(&mTextShadow, "textShadow", false);
        reader->ReadString(&mEmphColor, "emphColor", false);
        reader->ReadFloat(&mBorder, "border", false, -FLT_MAX, FLT_MAX);
        reader->ReadString(&mFocusId, "focus", false);
        // An absent integer reads as 0; the default here is 1.
        int32_t allowKeyFocus = 1;
        if (xml != nullptr && reader->HasAttribute("allowKeyFocus"))
            reader->ReadInt(&allowKeyFocus, "allowKeyFocus", false, 0, 1);
        mAllowKeyFocus = allowKeyFocus != 0;
        reader->ReadString(&mOkayId, "okay", false);
        reader->ReadString(&mBackId, "back", false);
        // The kind found in the GUI-wide settings is passed as the default, so it stays in force
        // when the dialog names no animation of its own.
        reader->ReadEnum(&mAnimationIn, "animationIn", ANIMATION_KEYWORDS, 11, false, mAnimationIn);
        reader->ReadEnum(&mAnimationOut, "animationOut", ANIMATION_KEYWORDS, 11, false, mAnimationOut);
        reader->ReadString(&mLiesOver, "liesOver", false);
        reader->ReadString(&mLiesUnder, "liesUnder", false);
    }
    SetOwner(this);
}

namespace {

// Whether one of the blank-separated id patterns of the list matches the dialog.
bool ListNamesDialog(const String& list, const GuiDialog& dialog)
{
    const std::string text = list.GetText();
    size_t at = 0;
    while (at < text.size()) {
        // The last id has no blank after it; find then returns npos, which the minimum turns into
        // the end of the text.
        const size_t end = std::min(text.find(' ', at), text.size());
        // Two blanks in a row give an empty piece, which is skipped. For "a  b" the pieces are "a"
        // at 0, nothing at 2 and "b" at 3.
        if (end > at && dialog.MatchesId(String(text.substr(at, end - at).c_str())))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

bool GuiDialog::LiesOver(const GuiDialog& other) const
{
    // A modal box stands in front of the screen it interrupts.
    if (mModal && !other.mModal)
        return true;
    // Either side may state the order: this dialog by listing the other in liesOver, or the other
    // by listing this one in liesUnder. Between two modal dialogs only these lists decide.
    return ListNamesDialog(mLiesOver, other) || ListNamesDialog(other.mLiesUnder, *this);
}

// Two dialogs that each say they lie over the other (two panes of one
// overlay, each over "*") leave open which of them the player sees.
bool GuiDialog::OverlapsOnPurpose(const GuiDialog& other) const { return LiesOver(other) != other.LiesOver(*this); }

GuiDialog::~GuiDialog()
{
    // The stack is not told: a dialog built for a caller (a list item) may
    // outlive the stack that built it. Closing already made the stack forget
    // the dialog, and a stack's Destroy forgets every dialog it held.
    delete mAnimator;
    mAnimator = nullptr;
}

Ptr<Node> GuiDialog::CreateSceneNode()
{
    Ptr<Node> node = GuiLayout::CreateSceneNode();
    if (node)
        node->SetName(String("<dialog id=\"") + GetId() + "\">");
    return node;
}

void GuiDialog::WrapSceneNode()
{
    Node* old = GetSceneNode();
    if (old == nullptr)
        return;
    // Holds a reference to the old node, because replacing it in its parent and in this element
    // may drop the last other one while it is still in use.
    Ptr<Node> keep(old);
    Ptr<GeometryNode> wrapped(new GeometryNode(10000, 15000, false, 1, 1));
    wrapped->SetName(old->GetName());
    // Relies on DetachChildAt emptying slot i without moving the later children down; if they
    // moved, every second child would be skipped. Slots that are already empty give a null child.
    for (int32_t i = 0; i < old->GetQuantity(); ++i) {
        Ptr<Spatial> child = old->DetachChildAt(i);
        if (child)
            wrapped->AttachChild(child.Get());
    }
    // A hidden dialog's node has no parent. The new node then stays detached as well, so IsHidden
    // gives the same answer before and after the wrapping.
    if (Node* parent = old->GetParent())
        parent->ReplaceChild(old, wrapped.Get());
    SetSceneNode(wrapped.Get());
}

// Ends the loading state in any case, but a dialog marked to be kept hidden stays off screen until
// something else unhides it.
void GuiDialog::ShowLoaded()
{
    mLoading = false;
    if (!mKeepHidden && mStack != nullptr)
        mStack->UnhideDialog(this);
}

// Returns false for every event, so a GUI event is never reported as consumed. The dialog does its
// own work on a completed layout before the base class handles the event.
bool GuiDialog::OnGuiEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(GuiEventLayoutComplete::TYPE)) {
        // Must come before the first focus is set: SetFocusButton asks the new button whether it
        // lies over another one, and the links are renewed here.
        LinkButtons();
        // Without a focus id the pattern "*" stands in for any button.
        mDefaultFocusButton = FindElement(mFocusId.IsEmpty() ? String("*") : mFocusId, GuiButton::TYPE, false);
        // A HUD remembers its default button but does not take the focus by itself, and neither
        // does a dialog that refuses key focus.
        if (!IsDerived(GuiHUD::TYPE) && mDefaultFocusButton != nullptr && mAllowKeyFocus)
            SetFocusButton(mDefaultFocusButton);
        if (!mOkayId.IsEmpty()) {
            mOkayButton = FindElementById(mOkayId, false);
            if (mOkayButton == nullptr)
                LogWarningTo(gLogGui, "unknown okay button \"%s\" in dialog \"%s\"", mOkayId.GetText(),
                             GetId().GetText());
        }
        if (!mBackId.IsEmpty()) {
            mBackButton = FindElementById(mBackId, false);
            if (mBackButton == nullptr)
                LogWarningTo(gLogGui, "unknown back button \"%s\" in dialog \"%s\"", mBackId.GetText(),
                             GetId().GetText());
        }
        mLayoutComplete = true;
    }
    GuiLayout::OnGuiEvent(event);
    return false;
}

// GUI events go straight to OnGuiEvent. For input the elements come first, and the focus keys are
// tried only when none of them took the event.
bool GuiDialog::OnInputEvent(Event* event)
{
    if (event == nullptr)
        return false;
    if (event->IsDerived(GuiEvent::TYPE))
        return OnGuiEvent(event);
    if (GuiLayout::OnInputEvent(event))
        return true;
    return HandleFocusKey(event);
}

// Needs a non-null event, which OnInputEvent has checked. Returns true when the key was used;
// without a focus button or while invisible the dialog ignores all keys, Escape included.
bool GuiDialog::HandleFocusKey(Event* event)
{
    if (!event->IsDerived(KeyEvent::TYPE) || mFocusButton == nullptr || !IsVisible())
        return false;
    const KeyEvent* key = static_cast<const KeyEvent*>(event);
    if (key->GetDevice() != DEVICE_KEYBOARD)
        return false;
    // The owner of the focused element has the say here, and it may be another dialog than this
    // one.
    GuiDialog* focusDialog = mFocusButton->GetOwner();
    if (focusDialog != nullptr && !focusDialog->AllowsKeyFocus())
        return false;
    const int32_t code = key->GetKey();
    const bool pressed = key->IsPressed();
    const bool okayKey = mOkayButton != nullptr && (code == KEY_RETURN || code == KEY_NUM_ENTER);
    const bool backKey = mBackButton != nullptr && code == KEY_ESC;
    GuiButton* focus = AsButton(mFocusButton);
    GuiElement* target = nullptr;
    // A plain button in focus takes Return itself. When the focus is on a derived type, Return and
    // Enter go to the okay button instead, if there is one. Escape goes to the back button in both
    // cases.
    if (mFocusButton->IsExactly(GuiButton::TYPE) || !okayKey) {
        if (!backKey) {
            if (pressed) {
                // Return and value 32 skip the switch and press the focused button; the number
                // pad's Enter gets to the same place through its break. Direction keys count as
                // used even when the focus finds nowhere to go.
                if (code != KEY_RETURN && key->GetValue() != 32) {
                    switch (code) {
                    case KEY_RIGHT:
                        MoveFocus(RIGHT, mFocusButton);
                        return true;
                    case KEY_UP:
                        MoveFocus(UP, mFocusButton);
                        return true;
                    case KEY_LEFT:
                        MoveFocus(LEFT, mFocusButton);
                        return true;
                    case KEY_DOWN:
                        MoveFocus(DOWN, mFocusButton);
                        return true;
                    case KEY_TAB:
                        MoveFocus(IsShiftHeld() ? PREVIOUS : NEXT, mFocusButton);
                        return true;
                    case KEY_NUM_ENTER:
                        break;
                    default:
                        return false;
                    }
                }
                return focus != nullptr && focus->Press();
            }
            // Only the keys that press the button release it. The release of an arrow or Tab key
            // is reported as unused.
            if (code == KEY_RETURN || code == KEY_NUM_ENTER || key->GetValue() == 32)
                return focus != nullptr && focus->Release();
            return false;
        }
        target = mBackButton;
    } else {
        target = mOkayButton;
    }
    // An okay or back element that is not a button is left alone, yet the key still counts as
    // used.
    if (GuiButton* button = AsButton(target)) {
        if (pressed)
            button->Press();
        else
            button->Release();
    }
    return true;
}

void GuiDialog::NotifyElementAction(GuiElement* element)
{
    // MarkClosed sets the flag and clears the stack, so an action arriving after that is logged
    // and dropped instead of reaching a null stack.
    if (mClosed || mStack == nullptr) {
        LogErrorTo(gLogGui, "GuiDialog::NotifyElementAction: Action received after dialog has been closed");
        return;
    }
    mStack->OnElementAction(element);
}

void GuiDialog::SetVisible(bool visible)
{
    // The focus moves on before the base class hides the dialog, while mFocusButton is still the
    // place to start from. This happens only if the dialog holds the stack's focus.
    if (!visible && mStack != nullptr && mStack->GetFocusDialog() == this)
        mStack->MoveFocus(NEXT, mFocusButton, false);
    GuiLayout::SetVisible(visible);
}

// Null and the button already in focus are ignored, so no event is sent twice. Otherwise the old
// button gets its release event, the members change, the new button gets its obtain event and the
// stack learns of the dialog last.
void GuiDialog::SetFocusButton(GuiElement* button)
{
    if (button == nullptr || button == mFocusButton)
        return;
    GuiButton* newButton = AsButton(button);
    // When the new button lies over another one, the old button gets no release event.
    if (mFocusButton != nullptr && (newButton == nullptr || !newButton->LiesOverAnother())) {
        GuiEventReleaseFocus release;
        mFocusButton->OnGuiEvent(&release);
    }
    mFocusButton = button;
    mLastFocusButton = button;
    LogInfoTo(gLogGui, "GuiDialog: setting new focus button in '%s': '%s'", GetId().GetText(), IdText(button));
    GuiEventObtainFocus obtain;
    button->OnGuiEvent(&obtain);
    if (mStack != nullptr && mAllowKeyFocus)
        mStack->SetFocusDialog(this);
}

// A null element clears the mark, and the stack is told of that change too.
void GuiDialog::SetMark(GuiElement* element)
{
    if (element == mMark)
        return;
    mMark = element;
    if (mStack != nullptr)
        mStack->SetMarkedDialog(this);
}

// Smaller is better, and FLT_MAX means the target does not lie in that direction. A null element
// gives 0, so in FindFocusCandidate a null start makes the first usable button win.
float GuiDialog::FocusDistance(GuiElement* from, GuiElement* to, int32_t direction)
{
    if (from == nullptr || to == nullptr)
        return 0.0f;
    float fromX = 0.0f;
    float fromY = 0.0f;
    float toX = 0.0f;
    float toY = 0.0f;
    from->GetAbsolutePosition(fromX, fromY);
    to->GetAbsolutePosition(toX, toY);
    const float dx = toX - fromX;
    const float dy = toY - fromY;
    LogInfoTo(gLogGui, "%s: dx = %f, dy = %f", to->GetId().GetText(), dx, dy);
    float d = FLT_MAX;
    switch (direction) {
    case RIGHT:
        if (dx > 0.0f)
            d = dx + 10.0f * std::fabs(dy);
        break;
    // Vertical moves use the squared straight-line distance, so dx 0.3 and dy -0.4 give 0.25. Such
    // values must not be compared with those of sideways moves.
    case UP:
        if (dy < 0.0f)
            d = dx * dx + dy * dy;
        break;
    case LEFT:
        // Here dx is negative, so subtracting it adds its size, which mirrors the case to the
        // right.
        if (dx < 0.0f)
            d = 10.0f * std::fabs(dy) - dx;
        break;
    case DOWN:
        if (dy > 0.0f)
            d = dx * dx + dy * dy;
        break;
    default:
        break;
    }
    if (d != FLT_MAX)
        LogInfoTo(gLogGui, "%s: d = %f", to->GetId().GetText(), d);
    return d;
}

void GuiDialog::CollectButtons(Array<GuiElement*>& out, bool visibleOnly)
{
    CollectElements(GuiButton::TYPE, out, visibleOnly);
}

// Finds the button to focus next without changing the focus. The distance is written only for the
// four directions and only when a button was found, so a caller must set it beforehand.
GuiElement* GuiDialog::FindFocusCandidate(int32_t direction, GuiElement* from, float* distance)
{
    if (!mAllowKeyFocus)
        return nullptr;
    Array<GuiElement*> buttons;
    CollectButtons(buttons, true);
    auto isCandidate = [](GuiElement* element) {
        GuiButton* button = AsButton(element);
        return button != nullptr && !button->IsDisabled() && button->IsVisible();
    };
    const int32_t count = buttons.GetQuantity();
    int32_t fromIndex = -1;
    for (int32_t i = 0; i < count && fromIndex < 0; ++i)
        if (buttons[i] == from)
            fromIndex = i;
    if (direction == NEXT || direction == PREVIOUS) {
        // Walk away from `from` in the direction, wrapping round to its other side.
        const int32_t step = direction == NEXT ? 1 : -1;
        // If the start is not among this dialog's buttons, the walk begins at the first button for
        // NEXT and at the last for PREVIOUS.
        const int32_t first = fromIndex < 0 ? (step > 0 ? 0 : count - 1) : fromIndex + step;
        for (int32_t n = 0, i = first; n < count; ++n, i += step) {
            // The remainder of a negative number is negative in C++, so count is added before the
            // second one: i = -1 with 4 buttons gives 3.
            const int32_t index = ((i % count) + count) % count;
            if (index == fromIndex)
                break;
            if (isCandidate(buttons[index]))
                return buttons[index];
        }
        return nullptr;
    }
    // Relies on RIGHT being the lowest and DOWN the highest of the four direction values.
    if (direction < RIGHT || direction > DOWN)
        return nullptr;
    GuiElement* best = nullptr;
    float bestDistance = FLT_MAX;
    for (int32_t i = 0; i < count; ++i) {
        GuiElement* candidate = buttons[i];
        if (candidate == mFocusButton || !isCandidate(candidate))
            continue;
        const float d = FocusDistance(from, candidate, direction);
        // The strict comparison keeps the earlier button on a tie and rejects FLT_MAX, so a button
        // in the wrong direction is never chosen.
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    if (distance != nullptr && best != nullptr)
        *distance = bestDistance;
    return best;
}

// Tries this dialog's own buttons first and brings in the stack when none fits or when another
// dialog's button may be nearer. The last parameter is ignored.
GuiElement* GuiDialog::MoveFocus(int32_t direction, GuiElement* from, int32_t)
{
    GuiElement* candidate = FindFocusCandidate(direction, from, nullptr);
    if (mModal) {
        // Focus never leaves a modal dialog.
        if (candidate != nullptr)
            SetFocusButton(candidate);
        return candidate;
    }
    if (candidate == nullptr)
        return mStack != nullptr ? mStack->MoveFocus(direction, from, false) : nullptr;
    // The stack's answer counts only for left and right and only if it is strictly nearer. With
    // 0.6 for the own candidate and 0.3 for the other, the focus changes dialogs; in the remaining
    // directions the own candidate wins.
    GuiElement* other = mStack != nullptr ? mStack->MoveFocus(direction, from, true) : nullptr;
    if (other != nullptr && (direction == LEFT || direction == RIGHT) &&
        FocusDistance(from, other, direction) < FocusDistance(from, candidate, direction)) {
        GuiDialog* otherDialog = other->GetOwner();
        if (otherDialog != nullptr) {
            // Set explicitly because SetFocusButton returns early when that button is already the
            // other dialog's focus button, and the stack would then not be told.
            if (GuiStack* otherStack = otherDialog->GetStack())
                otherStack->SetFocusDialog(otherDialog);
            otherDialog->SetFocusButton(other);
            return other;
        }
    }
    SetFocusButton(candidate);
    return candidate;
}

// The first call keeps mLastFocusButton, so ActivateLastFocus can bring the focus back. A second
// call, with no focus left, forgets that button as well.
void GuiDialog::RemoveFocus()
{
    if (mFocusButton == nullptr) {
        mLastFocusButton = nullptr;
        return;
    }
    LogInfoTo(gLogGui, "GuiDialog: removing focus from '%s', mpLastButton = '%s'", GetId().GetText(),
              IdText(mLastFocusButton));
    // Only the highlight is switched off; no release event is sent.
    if (GuiButton* button = AsButton(mFocusButton))
        button->SetHighlighted(false);
    mFocusButton = nullptr;
}

void GuiDialog::DeselectRadioGroup(const String& group)
{
    GuiEventDeselectGroup event(group);
    OnGuiEvent(&event);
}

// Each pattern has its own counter starting at 0: "item#" becomes "item0", then "item1". Every #
// in an id gets the same number, and an id without one is left unchanged with the result false.
bool GuiDialog::MakeUniqueId(String& id)
{
    if (id.Find('#') < 0)
        return false;
    int32_t number = 0;
    // The counter is kept under the pattern, so it must be looked up or inserted before ReplaceAll
    // changes the id.
    if (int32_t* counter = mIdCounters.Find(id))
        number = ++*counter;
    else
        mIdCounters.Insert(id, 0);
    String digits;
    StringFormat(digits, "%d", number);
    id.ReplaceAll("#", digits);
    return true;
}

void GuiDialog::Unhide()
{
    if (mStack != nullptr)
        mStack->UnhideDialog(this);
}

void GuiDialog::Hide()
{
    if (mStack != nullptr)
        mStack->HideDialog(this);
}

void GuiDialog::Close(int32_t animation)
{
    if (mStack != nullptr)
        mStack->CloseDialog(this, animation);
}

bool GuiDialog::GetText(std::wstring& out, const String& key)
{
    bool plain = false;
    return GetText(out, key, plain);
}

// Returns false when no text was found, and out then holds the key itself, so there is still
// something to show. The plain flag belongs to the key that matched.
bool GuiDialog::GetText(std::wstring& out, const String& key, bool& plain)
{
    plain = false;
    if (mStack != nullptr) {
        // The later keys are only made when the earlier ones have no text:
        // every text element of a dialog asks, and most find the first.
        String made;
        // For the dialog "options" and the key "title" the order is "title", "options_title",
        // "dialog_title", and the first with a text wins.
        for (int32_t attempt = 0; attempt < 3; ++attempt) {
            if (attempt == 1)
                made = GetId() + "_" + key;
            else if (attempt == 2)
                made = String("dialog_") + key;
            const String& candidate = attempt == 0 ? key : made;
            std::wstring text;
            if (mStack->GetText(text, candidate)) {
                out = text;
                plain = mStack->IsPlainText(candidate);
                return true;
            }
        }
    }
    // Invalid sequences become "?".
    Utf8ToWide(out, key.GetText());
    return false;
}

void GuiDialog::SetAnimator(GuiAnimator* animator)
{
    // The dialog owns the animator it is given. Setting the current one again changes nothing.
    GuiAnimator* old = mAnimator;
    mAnimator = animator;
    // The old animator may be the caller (the load-textures animator hands
    // over its wrapped one this way): it is deleted last and returns at once.
    if (old != animator)
        delete old;
}

void GuiDialog::ClearAnimator()
{
    // The member is cleared before the delete, so code running in the destructor finds no
    // half-destroyed animator on the dialog.
    GuiAnimator* old = mAnimator;
    mAnimator = nullptr;
    delete old;
}

bool GuiDialog::AdvanceAnimator(double time)
{
    if (mAnimator == nullptr)
        return true;
    // The call may replace and delete the animator it runs on, as the load-textures animator does,
    // so mAnimator must not be used through an older copy afterwards.
    return mAnimator->IsFinished(time);
}

// Hidden means that the scene node exists but hangs under no parent. A dialog without a node does
// not count as hidden.
bool GuiDialog::IsHidden() const
{
    Node* node = GetSceneNode();
    return node != nullptr && node->GetParent() == nullptr;
}

bool GuiDialog::IsPending() const
{
    return mStack != nullptr && mStack->IsPending(const_cast<GuiDialog*>(this));
}

void GuiDialog::MarkClosed()
{
    // A dialog closed while hidden (its pictures still loading, or kept
    // hidden) was never on screen and has nothing to take away: the close
    // animation's overlay would draw its elements where no layer ever placed
    // them, its texts stacked at the screen's top left.
    if (IsHidden())
        GetSceneNode()->SetForceCull(true);
    // The flag is set before the stack forgets the dialog, and the stack pointer is cleared last
    // because that call needs it. From then on Unhide, Hide and Close do nothing.
    mClosed = true;
    if (mStack != nullptr)
        mStack->ForgetDialog(this);
    mStack = nullptr;
}

bool GuiDialog::IsHiddenIdle() const
{
    return IsHidden() && !IsPending();
}

void GuiDialog::ActivateLastFocus()
{
    // Has an effect only after RemoveFocus, since SetFocusButton ignores a button that is still in
    // focus.
    if (mLastFocusButton == nullptr)
        return;
    LogInfoTo(gLogGui, "GuiDialog::ActivateLastFocus() successful, focus button = '%s'",
              mLastFocusButton->GetId().GetText());
    SetFocusButton(mLastFocusButton);
}

bool GuiDialog::HasFocus() const
{
    return mStack != nullptr && mStack->GetFocusDialog() == this;
}

void GuiDialog::SetElementUserId(const String& id, const String& userId)
{
    if (GuiElement* element = FindElementById(id, false))
        element->SetUserId(userId);
}

void GuiDialog::SetElementTooltip(const String& id, const String& key, const Rtti& type)
{
    if (GuiElement* element = FindElement(id, type, false))
        element->SetTooltip(key);
}

void GuiDialog::SetElementHidden(const String& id, bool hidden, const Rtti& type)
{
    if (GuiElement* element = FindElement(id, type, false))
        element->SetVisible(!hidden);
}

void GuiDialog::FocusButtonById(const String& id)
{
    if (GuiElement* button = FindElement(id, GuiButton::TYPE, true))
        SetFocusButton(button);
}

void GuiDialog::SetButtonSelected(const String& id, bool selected)
{
    if (GuiButton* button = AsButton(FindElement(id, GuiButton::TYPE, false)))
        button->SetSelected(selected);
}

void GuiDialog::SetButtonDisabled(const String& id, bool disabled)
{
    if (GuiButton* button = AsButton(FindElement(id, GuiButton::TYPE, false)))
        button->SetDisabled(disabled);
}

void GuiDialog::SetGaugeValue(const String& id, float value)
{
    if (auto* gauge = dynamic_cast<GuiGauge*>(FindElement(id, GuiGauge::TYPE, false)))
        gauge->SetValue(value);
}

void GuiDialog::SetCheckBoxChecked(const String& id, bool checked)
{
    if (auto* box = dynamic_cast<GuiCheckBox*>(FindElement(id, GuiCheckBox::TYPE, false)))
        box->SetChecked(checked);
}

void GuiDialog::SetSliderValue(const String& id, float value)
{
    if (auto* slider = dynamic_cast<GuiSlider*>(FindElement(id, GuiSlider::TYPE, false)))
        slider->SetValue(value, true);
}

void GuiDialog::SetElementColor(const String& id, const ColorRGBA& color, const Rtti& type)
{
    // The type decides between picture and text, and types derived from either are accepted. Any
    // other type changes nothing.
    if (type.IsDerived(GuiImage::TYPE)) {
        if (auto* image = dynamic_cast<GuiImage*>(FindElement(id, type, false)))
            image->SetColor(color);
    } else if (type.IsDerived(GuiText::TYPE)) {
        if (auto* text = dynamic_cast<GuiText*>(FindElement(id, type, false)))
            text->SetColor(color);
    }
}

void GuiDialog::SetElementImage(const String& id, const String& name)
{
    // Both lookups run, so an image and a button sharing the id both get the picture.
    if (auto* image = dynamic_cast<GuiImage*>(FindElement(id, GuiImage::TYPE, false)))
        image->SetSource(name);
    if (auto* button = dynamic_cast<GuiButton*>(FindElement(id, GuiButton::TYPE, false)))
        button->SetImage(name, -0.1f, nullptr);
}

void GuiDialog::SetImageRect(const String& id, int32_t index, int32_t columns, int32_t rows)
{
    if (auto* image = dynamic_cast<GuiImage*>(FindElement(id, GuiImage::TYPE, false)))
        image->SetTextureCell(index, columns, rows, -1);
}

void GuiDialog::SetElementText(const String& elementId, const std::wstring& text)
{
    SetElementText(elementId, text, GuiText::TYPE);
}

bool GuiDialog::SetElementText(const String& elementId, const std::wstring& text, const Rtti& type)
{
    // An unknown id and an element that is not a text both end in the warning and the result
    // false, so callers can tell that nothing was set.
    GuiText* element = dynamic_cast<GuiText*>(FindElement(elementId, type, false));
    if (element == nullptr) {
        LogWarningTo(gLogGui, "GuiDialog::SetElementText: no text element '%s' in dialog '%s'", elementId.GetText(),
                     GetId().GetText());
        return false;
    }
    element->SetText(text, true);
    return true;
}

bool GuiDialog::SetElementPlainText(const String& elementId, const std::wstring& text, const Rtti& type)
{
    GuiText* element = dynamic_cast<GuiText*>(FindElement(elementId, type, false));
    if (element == nullptr) {
        LogWarningTo(gLogGui, "GuiDialog::SetElementPlainText: no text element '%s' in dialog '%s'",
                     elementId.GetText(), GetId().GetText());
        return false;
    }
    element->SetPlainText(text, true);
    return true;
}

bool GuiDialog::FormatNumber(const String& elementId, int32_t value, int32_t digits, const Rtti& type,
                             const String& suffix)
{
    // 31 characters at most: a wider field could never be shown whole.
    char formatted[32];
    // Value 7 with 3 digits and the suffix "s" gives "007s", and -5 gives "-05" because the sign
    // counts as a place. The lower bound matters since printf takes a negative width as left
    // alignment; text beyond 31 characters is cut off.
    std::snprintf(formatted, sizeof(formatted), "%0*d%s", std::clamp(digits, 0, 31), value, suffix.GetText());
    std::wstring text;
    Utf8ToWide(text, formatted);
    return SetElementText(elementId, text, type);
}

void GuiDialog::AddGuiAdSlot(const GuiAdSlot& slot)
{
    mGuiAdSlots.Append(slot);
}

// Works out which buttons lie over which. A button later in the collected order counts as the
// upper one of an overlapping pair.
void GuiDialog::LinkButtons()
{
    Array<GuiElement*> buttons;
    CollectButtons(buttons, true);
    const int32_t count = buttons.GetQuantity();
    // All old links are cleared before any new one is made; clearing inside the second loop could
    // wipe links just added.
    for (int32_t i = 0; i < count; ++i) {
        GuiButton* button = AsButton(buttons[i]);
        button->SetUserValue(0);
        button->SetCoveredButton(nullptr);
        button->ClearLinkedElements();
    }
    for (int32_t q = 0; q < count; ++q) {
        GuiButton* upper = AsButton(buttons[q]);
        for (int32_t r = 0; r < q; ++r) {
            GuiButton* lower = AsButton(buttons[r]);
            if (upper->Overlaps(lower)) {
                // A later match replaces an earlier one: if buttons 0, 1 and 2 all overlap, 2 ends
                // up covering 1, while 0 is linked to both 1 and 2.
                upper->SetCoveredButton(lower);
                lower->AddLinkedElement(upper);
            }
        }
    }
}

} // namespace Ro3
