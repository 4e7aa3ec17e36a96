#pragma once
// The ways out of the menu and the yes/no question: the exit page (with the
// edition's exit banners in turn for a registered, adult player), the page
// that confirms leaving the program to open a link, and the question page
// whose answer the active profile remembers. A link from the content or the
// server becomes the exit link only when it is an http or https address; it
// is opened after the program has ended.
#include "modestates/ModeStateBase.h"

#include <string>

namespace Ro3 {
namespace Menu {

// The link as the exit link of the program when it is a well-formed http or
// https address; otherwise logged and ignored. True when it was taken.
bool SetExitLinkChecked(const std::wstring& link, const char* who);

class StateExit : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    // The banner shown last ("ad_menu_exit<n>"), empty on the plain page.
    const String& GetBanner() const { return mBanner; }

private:
    String mBanner;
};

class StateUrl : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual void SetUrl(const std::wstring& link) { mLink = link; }
    virtual void SetUrlText(const std::wstring& text) { mText = text; }

private:
    std::wstring mLink;
    std::wstring mText;
};

class StateAsk : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    void OnActivation(StateMachineState* previous) override;
    void OnGuiEvent(GuiElement* element) override;
    virtual void SetQuestionId(const String& id) { mQuestionId = id; }
    virtual void SetMessageKey(const String& key) { mMessageKey = key; }
    virtual void SetDialogName(const String& name) { mDialogName = name; }
    const String& GetDialogName() const { return mDialogName; }

private:
    String mQuestionId;
    String mMessageKey;
    String mDialogName;
};

} // namespace Menu
} // namespace Ro3
