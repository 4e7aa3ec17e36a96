#pragma once
// The collapsed looks of the chat overlay: the popup base with its 4-second
// timer, the hidden state (nothing shown, while a race runs or until the link
// is up at start-up) and the button state (the toggle and the new-message
// mark, with the popups beside it).
#include "modestates/ModeStateBase.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class XmppMode;
struct XmppImgCell;

namespace Xmpp {

class StatePopup : public ModeStateBase {
    RO3_DECLARE_RTTI
public:
    static constexpr double kPopupSeconds = 4.0;
    // Above kPopupSeconds: no popup is counting.
    static constexpr double kPopupIdle = 5.0;

    StatePopup();
    virtual XmppMode* GetMode() const;

    // Fills and shows "xmpp_popup" (opened when needed) and restarts its
    // 4 seconds; null when popups are off or the dialog cannot be opened.
    GuiDialog* ShowPopup(const std::wstring& header, const std::wstring& text, const String& image,
                         bool hideBackground);
    // A popup about a contact, with the contact's picture in "img" (none
    // while the contact has none).
    GuiDialog* ShowUserPopup(const std::wstring& header, const std::wstring& text, const XmppImgCell& picture);
    void Update(double frameTime) override;
    double GetPopupTimer() const { return mPopupTimer; }

protected:
    double mPopupTimer;
};

class StateHidden : public StatePopup {
    RO3_DECLARE_RTTI
public:
    StateHidden();
    void Update(double frameTime) override;
    void SetStartupFlag(bool flag) { mStartupFlag = flag; }
    bool GetStartupFlag() const { return mStartupFlag; }

private:
    bool mStartupFlag;
};

class StateButton : public StatePopup {
    RO3_DECLARE_RTTI
public:
    StateButton();
    void OnActivation(StateMachineState* previous) override;
    void Update(double frameTime) override;
    void OnGuiEvent(GuiElement* element) override;
    bool HasLoggedInLook() const { return mLoggedInLook; }

private:
    void ShowLook();

    bool mLoggedInLook;
};

} // namespace Xmpp
} // namespace Ro3
