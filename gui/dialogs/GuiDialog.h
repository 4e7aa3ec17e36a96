#pragma once
// A top-level instance of a GUI template (tags dialog and hud): a layout that
// belongs to one dialog stack and is its own owner, so every element below it
// reaches it as its owner. It adds the modal flag, keyboard focus among its
// buttons (by direction and distance, and by tab order), okay and back buttons
// driven by return and esc, the open and close animation kinds and the
// animator that runs them, the loading state while its textures load, the GUI
// ad slots of its elements, the numbering of "#" ids, a text lookup that tries
// dialog-specific keys, and operations that find an element by id and change it.
#include "app/application/GuiDialogAccess.h"
#include "core/containers/Array.h"
#include "core/containers/HashTable.h"
#include "gui/dialogs/GuiAdSlot.h"
#include "gui/layout/GuiLayout.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GuiAnimator;
class GuiButton;
class GuiStack;

class GuiDialog : public GuiLayout, public GuiDialogAccess {
    RO3_DECLARE_RTTI
public:
    // Focus directions.
    enum Direction : int32_t { RIGHT = 0, UP = 1, LEFT = 2, DOWN = 3, NEXT = 4, PREVIOUS = 5 };
    // Animation kinds; -1 behaves as none.
    enum Animation : int32_t {
        ANIMATION_NONE = 0,
        ANIMATION_ROLLIN = 1,
        ANIMATION_ROLLOUT = 2,
        ANIMATION_SCROLLUP = 3,
        ANIMATION_FLIPIN = 4,
        ANIMATION_FLIPOUT = 5,
        ANIMATION_FLIPINLEFT = 6,
        ANIMATION_FLIPOUTLEFT = 7,
        ANIMATION_POPIN = 8,
        ANIMATION_POPOUT = 9,
        ANIMATION_TOOLTIP = 10
    };
    // The keyword of each kind, in kind order ("none" is 0).
    static const char* const ANIMATION_KEYWORDS[11];
    // The kind of a keyword (case ignored), or -1.
    static int32_t FindAnimationKind(const String& keyword);

    GuiDialog(GuiStack* stack, TiXmlElement* xml);
    // Deletes the animator.
    ~GuiDialog() override;

    // ---- GuiElement and GuiContainer operations replaced
    bool OnInputEvent(Event* event) override;
    bool OnGuiEvent(Event* event) override;
    void NotifyElementAction(GuiElement* element) override;
    void SetVisible(bool visible) override;
    Ptr<Node> CreateSceneNode() override;

    // ---- Operations of the dialog
    // Replaces the scene node by a batching geometry node of the same name
    // holding the same children; used before the dialog is linked.
    virtual void WrapSceneNode();
    // The textures are there: loading ends and, unless kept hidden, the stack shows the dialog.
    virtual void ShowLoaded();
    virtual bool IsLayoutComplete() const { return mLayoutComplete; }
    // The button becomes the dialog's focus button, and the dialog its
    // stack's focus dialog unless it allows no key focus: such a dialog (an
    // overlay over a screen) takes the pointer's focus for its own buttons
    // only, and the keys stay with the screen that had them.
    virtual void SetFocusButton(GuiElement* button);
    virtual GuiElement* GetFocusButton() const { return mFocusButton; }
    virtual GuiElement* GetLastFocusButton() const { return mLastFocusButton; }
    // The text input holding the keyboard in this dialog.
    virtual void SetMark(GuiElement* element);
    virtual GuiElement* GetMark() const { return mMark; }
    virtual GuiElement* MoveFocus(int32_t direction, GuiElement* from, int32_t ignored = 0);
    // The button focus would move to, and its distance when asked.
    virtual GuiElement* FindFocusCandidate(int32_t direction, GuiElement* from, float* distance);
    // Horizontal moves weigh a vertical offset ten times (they prefer the same
    // row); vertical moves use the squared straight distance. The largest
    // float when the target lies the wrong way; 0 for a null end.
    virtual float FocusDistance(GuiElement* from, GuiElement* to, int32_t direction);
    virtual void RemoveFocus();
    virtual void DeselectRadioGroup(const String& group);
    // Numbers an id written with "#" within this dialog (row# becomes row0,
    // row1, ...); false, id unchanged, when it has none.
    virtual bool MakeUniqueId(String& id);
    virtual GuiElement* GetHostView() const { return mHostView; }
    virtual void SetHostView(GuiElement* view) { mHostView = view; }
    virtual void KeepHidden() { mKeepHidden = true; }
    virtual void Unhide();
    virtual void Hide();
    // -1: the dialog's own close animation.
    virtual void Close(int32_t animation);
    // The stack's lookup of key, then of id + "_" + key, then of "dialog_" +
    // key; else the key decoded as UTF-8. True when a lookup found it.
    virtual bool GetText(std::wstring& out, const String& key);
    // GetText that also tells whether the text found is a plain token text
    // (from a player or a server), to be shown as it stands.
    bool GetText(std::wstring& out, const String& key, bool& plain);
    // Deletes the current animator and keeps the new one (which may be null).
    virtual void SetAnimator(GuiAnimator* animator);
    virtual void ClearAnimator();
    virtual bool HasAnimator() const { return mAnimator != nullptr; }
    // True when there is no animator or it reports its end for that time.
    virtual bool AdvanceAnimator(double time);
    virtual bool IsAnimating() const { return mAnimator != nullptr; }
    // The scene node exists and hangs nowhere (no layer, not under the GUI scene root).
    virtual bool IsHidden() const;
    virtual bool IsPending() const;
    virtual bool IsClosed() const { return mClosed; }
    // Closed, and no longer reaching a stack.
    virtual void MarkClosed();
    // Hidden and not pending: such a dialog gets no input.
    virtual bool IsHiddenIdle() const;
    virtual void ActivateLastFocus();
    virtual bool HasFocus() const;
    virtual void SetElementUserId(const String& id, const String& userId);
    virtual void SetElementTooltip(const String& id, const String& key, const Rtti& type);
    virtual void SetElementHidden(const String& id, bool hidden, const Rtti& type);
    virtual void FocusButtonById(const String& id);
    virtual void SetButtonSelected(const String& id, bool selected);
    virtual void SetButtonDisabled(const String& id, bool disabled);
    // The widget of that id, when there is one of that kind, takes the value.
    virtual void SetGaugeValue(const String& id, float value);
    virtual void SetCheckBoxChecked(const String& id, bool checked);
    virtual void SetSliderValue(const String& id, float value);
    // The type decides, not the element: an image (or a kind of image) gets the
    // colour of its picture, a text (or a kind of text) the colour of its text.
    virtual void SetElementColor(const String& id, const ColorRGBA& color, const Rtti& type);
    // An image shows the picture, a button the icon.
    virtual void SetElementImage(const String& id, const String& name);
    // An image shows one cell of an atlas of columns x rows.
    virtual void SetImageRect(const String& id, int32_t index, int32_t columns, int32_t rows);
    virtual void AddGuiAdSlot(const GuiAdSlot& slot);
    virtual const Array<GuiAdSlot>& GetGuiAdSlots() const { return mGuiAdSlots; }
    virtual int32_t GetHAlign() const { return mHAlign; }
    virtual int32_t GetVAlign() const { return mVAlign; }
    virtual float GetBorder() const { return mBorder; }
    virtual const String& GetTextShadow() const { return mTextShadow; }
    virtual const String& GetEmphColor() const { return mEmphColor; }
    virtual int32_t GetAnimationIn() const { return mAnimationIn; }
    virtual int32_t GetAnimationOut() const { return mAnimationOut; }
    virtual bool AllowsKeyFocus() const { return mAllowKeyFocus; }
    // Records which visible button lies over which (the overlap link used by focus and clicks).
    virtual void LinkButtons();

    // The application's access: the text of the element of that id.
    void SetElementText(const String& elementId, const std::wstring& text) override;
    // The element of that id and type, when it is a text, gets the text
    // (unless it has it already); false when there is none.
    virtual bool SetElementText(const String& elementId, const std::wstring& text, const Rtti& type);
    // For text from a player or a server (names, messages): the element shows
    // it as it stands, no markup read in it; false without such an element.
    bool SetElementPlainText(const String& elementId, const std::wstring& text, const Rtti& type);
    // The value with at least that many digits (leading zeros), then the
    // suffix, at most 31 characters, as the text of the element.
    virtual bool FormatNumber(const String& elementId, int32_t value, int32_t digits, const Rtti& type,
                              const String& suffix);

    GuiStack* GetStack() const { return mStack; }
    bool IsModal() const { return mModal; }
    void SetModal(bool modal) { mModal = modal; }
    bool IsLoading() const { return mLoading; }
    bool IsKeptHidden() const { return mKeepHidden; }
    GuiAnimator* GetAnimator() const { return mAnimator; }
    GuiElement* GetDefaultFocusButton() const { return mDefaultFocusButton; }
    GuiElement* GetOkayButton() const { return mOkayButton; }
    GuiElement* GetBackButton() const { return mBackButton; }
    const String& GetOkayId() const { return mOkayId; }
    const String& GetBackId() const { return mBackId; }
    const String& GetFocusId() const { return mFocusId; }
    // Whether this dialog is meant to lie over the other one, or the other
    // over it (a box over its page, a backdrop under every page): the
    // templates' "liesOver" and "liesUnder" lists of dialog ids ("*" and "#"
    // as in id patterns, separated by blanks). Screens whose dialogs cover
    // each other otherwise are at fault, and so are two that each say they
    // lie over the other.
    bool OverlapsOnPurpose(const GuiDialog& other) const;
    // Whether this dialog is meant to lie over the other one (drawn above it,
    // hiding what lies below): a modal dialog over one that is not, or as
    // the lists say.
    bool LiesOver(const GuiDialog& other) const;

protected:
    // Handles the keys of the focus button once no element took the event.
    bool HandleFocusKey(Event* event);

private:
    // The buttons of the dialog, depth first (visible ones only when asked).
    void CollectButtons(Array<GuiElement*>& out, bool visibleOnly);

    bool mModal;
    bool mLoading;
    bool mKeepHidden;
    GuiStack* mStack;
    GuiElement* mLastFocusButton;
    GuiElement* mFocusButton;
    GuiElement* mMark;
    String mFocusId;
    GuiElement* mDefaultFocusButton;
    String mOkayId;
    GuiElement* mOkayButton;
    String mBackId;
    GuiElement* mBackButton;
    String mTextShadow;
    String mEmphColor;
    GuiAnimator* mAnimator;
    bool mLayoutComplete;
    bool mClosed;
    bool mAllowKeyFocus;
    Array<GuiAdSlot> mGuiAdSlots;
    HashTable<String, int32_t> mIdCounters;
    int32_t mHAlign;
    int32_t mVAlign;
    float mBorder;
    int32_t mAnimationIn;
    int32_t mAnimationOut;
    GuiElement* mHostView;
    String mLiesOver;
    String mLiesUnder;
};

} // namespace Ro3
