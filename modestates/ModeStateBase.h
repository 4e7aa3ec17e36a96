#pragma once
// The base of every state that shows dialogs. It keeps the dialogs it opened
// on its own GUI stack (which owns them): a main dialog, the list in opening
// order, and a shared "background" dialog slid under a dialog opened with the
// background flag when something is visible below. It sets token texts for
// dialogs opened afterwards, remembers the state it was entered from, and
// passes GUI elements it does not handle to the state beneath it (the bottom
// state to its mode).
#include "app/modes/ModeState.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Ro3 {

class GuiDialog;
class GuiElement;
class GuiStack;
class RttiObject;

class ModeStateBase : public ModeState {
    RO3_DECLARE_RTTI
public:
    ModeStateBase();
    ~ModeStateBase() override;

    // Closes all dialogs, runs the framework activation, then takes the
    // previous state (the state that was on top before).
    void OnActivation(StateMachineState* previous) override;
    // Closes all dialogs, then the framework deactivation destroys the stack.
    void OnDeactivation(StateMachineState* next) override;
    // The framework's suspend and resume reach these.
    void OnSuspend(StateMachineState* pushed) override;
    void OnResume(StateMachineState* popped) override;
    // Another state was pushed over this one; empty here.
    virtual void OnStatePushed(StateMachineState* pushed);
    // The state above this one was popped; empty here.
    virtual void OnStatePopped(StateMachineState* popped);

    virtual StateMachineState* GetPreviousState() const { return mPreviousState; }
    // A token alias: the token in dialogs opened afterwards shows the string-table text of the key.
    virtual void SetTextKey(const String& token, const String& key);
    virtual void SetTextInt(const String& token, int32_t value);
    virtual void SetText(const String& token, const std::wstring& text);
    // For texts from outside (server messages, nicknames): the token text,
    // which the elements that show it show as it stands, reading no markup.
    virtual void SetPlainText(const String& token, const std::wstring& text);
    // For a string-table text that names something from outside: the token
    // text is the markup with every marker replaced by the value, and the
    // element of the token in the next dialog opened reads the markup but
    // shows the value as it stands.
    virtual void SetTextWithPlainValue(const String& token, const std::wstring& markup, const std::wstring& marker,
                                       const std::wstring& value);
    // Closes the main dialog, then opens the id with the clear-tokens flag; the
    // result (possibly null) becomes the main dialog.
    virtual GuiDialog* OpenMainDialog(const String& id, int32_t focusMode, int32_t animation, bool background);
    virtual void CloseDialog(GuiDialog* dialog, int32_t animation);
    virtual void CloseDialogByName(const String& id, int32_t animation);
    virtual void CloseMainDialog();
    // Focus mode -1 keeps the template's, 1 keeps the focus inside, 0 lets it
    // move on; animation -1 takes the template's. Null when the id cannot be opened.
    virtual GuiDialog* OpenDialog(const String& id, int32_t focusMode, int32_t animation, bool background,
                                  bool clearTokens);
    // The first listed dialog whose id matches ("#" and "*" patterns work).
    virtual GuiDialog* FindDialog(const String& id) const;
    virtual GuiDialog* OpenHud(const String& id, int32_t animation, int32_t halign, int32_t valign, float offset);
    virtual void CloseDialogsNotIn(const std::vector<String>& ids);
    virtual void CloseDialogsExcept(const String& id);
    virtual void CloseAllDialogs();
    // False as soon as one listed dialog's animator is not finished.
    virtual bool AdvanceDialogAnimations(double time);
    // True when every listed dialog has an animator (also for none).
    virtual bool AllDialogsAnimating() const;
    virtual void PlaceDialog(GuiDialog* dialog, int32_t halign, int32_t valign, float offset);
    // Stores the object when it is a mode state, else null (logging an error
    // for an object that is not one).
    virtual void SetPreviousState(RttiObject* state);
    virtual String GetBackgroundDialogName() const { return "background"; }

    // The listener of the state's GUI stack.
    void OnElementAction(GuiElement* element) override;
    // Unhandled elements go to the state beneath, the bottom state's to its mode.
    virtual void OnGuiEvent(GuiElement* element);

    // The state's GUI stack as the GUI's own class, or null.
    GuiStack* GetDialogStack() const;
    GuiDialog* GetMainDialog() const { return mMainDialog; }
    const std::vector<GuiDialog*>& GetOpenDialogs() const { return mOpenDialogs; }

protected:
    // Whether some dialog is visible below this state: in the states beneath it
    // on its mode's stack, else in the modes opened before its own.
    bool IsDialogVisibleBelow() const;
    bool IsBackground(const GuiDialog* dialog) const;
    // For states whose main dialog is not the first they open.
    void SetMainDialog(GuiDialog* dialog) { mMainDialog = dialog; }

private:
    // A token text read as markup but for the value that replaces the marker
    // in it, which is shown as it stands.
    struct PlainToken {
        String token;
        std::wstring markup;
        std::wstring marker;
        std::wstring value;
    };
    void ForgetPlainToken(const String& token);
    void ApplyPlainTexts(GuiDialog* dialog, bool clearTokens);

    GuiDialog* mMainDialog;
    std::vector<GuiDialog*> mOpenDialogs;
    StateMachineState* mPreviousState;
    std::vector<PlainToken> mPlainTexts;
};

// The text element of that id in the dialog shows the text as it stands, with
// no markup read in it; false when the dialog has no such text element.
bool SetPlainElementText(GuiDialog* dialog, const String& elementId, const std::wstring& text);
// The text element of that id shows the lines, each as it stands and on a
// line of its own; false when the dialog has no such text element.
bool SetPlainElementLines(GuiDialog* dialog, const String& elementId, const std::vector<std::wstring>& lines);
// The text element of that id shows the markup with every marker replaced by
// the value, the value as it stands; false without such an element.
bool SetElementTextWithPlainValue(GuiDialog* dialog, const String& elementId, const std::wstring& markup,
                                  const std::wstring& marker, const std::wstring& value);
// The markup with every marker replaced by the value.
std::wstring ReplaceMarker(const std::wstring& markup, const std::wstring& marker, const std::wstring& value);

} // namespace Ro3
