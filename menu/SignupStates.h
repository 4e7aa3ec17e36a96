#pragma once
// The roads into an account for a player who is not logged in: the step that
// decides where to go online (updater, login send, login form or sign-up),
// the sign-up page (register by way of the terms, log in, or stay offline),
// the terms page (accept one or several check boxes, page through the text,
// save the terms file on the desktop) and the updater page, which ends the
// program so that the updater starts with the program's own arguments.
#include "modestates/ModeStateBase.h"

#include <string>

namespace Ro3 {

class MenuModeBase;

namespace Menu {

// The updater's command line and the shut-down text for a program command
// line: its first token (the program's path, quoted or not) is replaced by
// the updater's path followed by one blank and the rest of the line.
String BuildUpdaterHandOver(const std::string& updaterPath, const String& programCommandLine);

// Asks to update; "okay" ends the game and has its updater started, or, when
// no updater can start, says so and leads back. Escape leads back at once:
// the player stays, offline.
class StateUpdater : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    static constexpr int32_t kEscapeKey = 16;

    virtual MenuModeBase* GetMode() const;
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // Escape, whose release leads back, taken before the box: its one button
    // would take it for "okay" and start the update.
    bool HandleEventBeforeBox(Event* event) override;
    bool HasFailed() const { return mFailed; }

private:
    void ShowFailure(const char* textKey);
    // Back to where the player asked to go online (the go-online step would
    // only ask to update again).
    void GoBack();

    bool mFailed = false;
};

class StateAgb : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateAgb();
    virtual MenuModeBase* GetMode() const;
    virtual void SetNextState(StateMachineState* state) { mNextState = state; }
    virtual StateMachineState* GetNextState() const { return mNextState; }
    void OnActivation(StateMachineState* previous) override;
    void OnDeactivation(StateMachineState* next) override;
    void OnGuiEvent(GuiElement* element) override;

    // The desktop file the terms are saved as: the desktop folder followed by
    // the path's last name (after a slash or backslash); empty when that name
    // is no plain file name ("", "." or "..").
    static std::string BuildDesktopTarget(const std::string& desktop, const std::string& path);
    const String& GetTermsPath() const { return mTermsPath; }

private:
    // "page_up" off on the first line, "page_down" off when the last line shows.
    void UpdatePagingButtons();
    void SaveTerms();

    StateMachineState* mNextState;
    GuiDialog* mMessageBox;
    String mTermsPath;
};

class StateSignup : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateSignup();
    virtual MenuModeBase* GetMode() const;
    virtual void SetNextState(StateMachineState* state) { mNextState = state; }
    virtual StateMachineState* GetNextState() const { return mNextState; }
    virtual void SetDialogName(const String& name) { mDialogName = name; }
    virtual const String& GetDialogName() const { return mDialogName; }
    // The go-online step stands for its back state; the terms page and the
    // login form keep the earlier way back.
    void SetPreviousState(RttiObject* state) override;
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;

private:
    StateMachineState* mNextState;
    String mDialogName;
};

class StateGoOnline : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    StateGoOnline();
    virtual MenuModeBase* GetMode() const;
    virtual void SetNextStates(StateMachineState* next, StateMachineState* back);
    virtual StateMachineState* GetBackState() const { return mBackState; }
    virtual StateMachineState* GetNextState() const { return mNextState; }
    virtual void SetAllowAutoLogin(bool flag) { mAllowAutoLogin = flag; }
    virtual void SetSignupText(const String& text) { mSignupText = text; }
    void OnActivation(StateMachineState* previous) override;

private:
    StateMachineState* mNextState;
    StateMachineState* mBackState;
    bool mAllowAutoLogin;
    String mSignupText;
};

} // namespace Menu
} // namespace Ro3
