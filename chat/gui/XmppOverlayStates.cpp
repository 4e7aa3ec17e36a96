/*
 * Lets the collapsed chat show short timed popups and decides when the hidden look gives way to
 * the button. The popup base fills one shared dialog and counts it down in its Update, which both
 * derived states call on every path of their own Update, so a popup closes in either state. The
 * hidden state polls the manager for the link and a running race, then asks the mode for the
 * button. The button state polls the login state, keeps its two toggles in step with it and sends
 * a click on either to the client or to the not-paired view.
 */
#include "chat/gui/XmppOverlayStates.h"

#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "chat/XmppConnection.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppMode.h"
#include "chat/gui/XmppStateClient.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiImage.h"

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(StatePopup, "Ro3.Xmpp::StatePopup", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHidden, "Ro3.Xmpp::StateHidden", StatePopup);
RO3_IMPLEMENT_RTTI(StateButton, "Ro3.Xmpp::StateButton", StatePopup);

namespace {

const char* const kPopupDialog = "xmpp_popup";
// The square of the chat's GUI scene that pictures are put on.
const char* const kPopupPicture = "xmppQuad";

// Gives null for a null dialog, an unknown id or an element of another type, so callers need just
// one test before they use the element.
template <class T> T* PopupElement(GuiDialog* dialog, const char* id)
{
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindElementById(id, false)) : nullptr;
}

void ShowPopupElement(GuiDialog* dialog, const char* id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

} // namespace

StatePopup::StatePopup() : mPopupTimer(0.0) {}

// Null while the state has no state manager, or when that manager's owner is not an XmppMode.
XmppMode* StatePopup::GetMode() const
{
    return mStateManager != nullptr ? dynamic_cast<XmppMode*>(mStateManager->GetOwner()) : nullptr;
}

GuiDialog* StatePopup::ShowPopup(const std::wstring& header, const std::wstring& text, const String& image,
                                 bool hideBackground)
{
    XmppMode* mode = GetMode();
    if (mode == nullptr || !mode->GetManager()->GetShowPopups() || GetDialogStack() == nullptr)
        return nullptr;
    // An open popup is reused: a second message replaces the texts of the first instead of opening
    // another dialog.
    GuiDialog* dialog = FindDialog(kPopupDialog);
    if (dialog == nullptr)
        dialog = OpenDialog(kPopupDialog, 0, -1, false, true);
    if (dialog == nullptr)
        return nullptr;
    // The body is cut to the header's line width, measured in the header's font. Without a header
    // element or a font it goes in whole.
    std::wstring shown = text;
    if (auto* headerText = PopupElement<GuiText>(dialog, "header")) {
        // A contact's name or a server's text: shown as it stands.
        headerText->SetPlainText(header, false);
        Ptr<GuiFont> font = headerText->GetFont();
        if (font != nullptr)
            shown = GuiText::ShortenToWidth(text, headerText->GetLineWidth(), *font);
    }
    if (auto* body = PopupElement<GuiText>(dialog, "text"))
        body->SetPlainText(shown, false);
    if (auto* picture = PopupElement<GuiImage>(dialog, "img")) {
        if (!image.IsEmpty()) {
            picture->SetSource(image);
            picture->SetVisible(true);
        } else {
            picture->SetVisible(false);
        }
    }
    ShowPopupElement(dialog, "img_background", !hideBackground);
    mPopupTimer = kPopupSeconds;
    LogInfoTo(gLogXmpp, "StatePopup::ShowPopup: %s", Utf8FromWide(header).c_str());
    return dialog;
}

GuiDialog* StatePopup::ShowUserPopup(const std::wstring& header, const std::wstring& text, const XmppImgCell& picture)
{
    // The empty image name makes ShowPopup hide "img"; it is shown again further down, once the
    // contact's cell is on it. A null dialog from here also gives a null image, so the early
    // return passes the null on.
    GuiDialog* dialog = ShowPopup(header, text, String(), false);
    auto* image = PopupElement<GuiImage>(dialog, "img");
    XmppMode* mode = GetMode();
    XmppManager* manager = mode != nullptr ? mode->GetManager() : nullptr;
    if (image == nullptr || manager == nullptr)
        return dialog;
    // A contact without a picture has no cell to show.
    if (picture.cellIndex < 0) {
        image->SetVisible(false);
        return dialog;
    }
    // An earlier popup may have left a plain picture as the source. The quad must be back before
    // its mesh is fetched below.
    if (image->GetSource() != kPopupPicture)
        image->SetSource(kPopupPicture);
    // The popup shows a copy of the cell: putting it on here must not take
    // the roster row's notice that the picture changed.
    XmppImgCell shown = picture;
    StateClient::UpdateXmppImg(shown, StateClient::CreateMeshCopy(dialog, "img").Get(), manager->GetUserImgTexture());
    image->SetVisible(true);
    return dialog;
}

void StatePopup::Update(double frameTime)
{
    // An idle timer of 5.0 fails this test and stays untouched. A shown popup starts at 4.0 and
    // closes when the timer drops below zero: with frames of 0.5 it reaches 0.0 on the eighth and
    // closes on the ninth.
    if (mPopupTimer <= kPopupSeconds) {
        mPopupTimer -= frameTime;
        if (mPopupTimer < 0.0) {
            CloseDialogByName(kPopupDialog, -1);
            mPopupTimer = kPopupIdle;
            LogInfoTo(gLogXmpp, "StatePopup::Update: popup closed");
        }
    }
    ModeStateBase::Update(frameTime);
}

StateHidden::StateHidden() : mStartupFlag(false) {}

void StateHidden::Update(double frameTime)
{
    XmppMode* mode = GetMode();
    XmppManager* manager = mode != nullptr ? mode->GetManager() : nullptr;
    if (manager != nullptr) {
        // With the start-up flag set, the button waits for both the link and the end of a race.
        // The flag is cleared once that happens, and from then on a lost link no longer holds the
        // button back.
        if (mStartupFlag) {
            if (manager->IsLinkConnected() && !manager->IsRaceActive()) {
                mStartupFlag = false;
                // The popup timer gets its frame before the mode is asked for the button, and the
                // return keeps it from being counted twice.
                StatePopup::Update(frameTime);
                mode->ShowButton();
                return;
            }
        } else if (!manager->IsRaceActive()) {
            StatePopup::Update(frameTime);
            mode->ShowButton();
            return;
        }
    }
    StatePopup::Update(frameTime);
}

StateButton::StateButton() : mLoggedInLook(false) {}

// Shows exactly one of the two toggles, chosen by mLoggedInLook, so set that field before calling.
void StateButton::ShowLook()
{
    GuiDialog* dialog = GetMainDialog();
    ShowPopupElement(dialog, "toggle_client", mLoggedInLook);
    ShowPopupElement(dialog, "toggle_client_nc", !mLoggedInLook);
}

void StateButton::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    // The popup timer belongs to the dialog list that activation just emptied.
    mPopupTimer = kPopupIdle;
    GuiDialog* dialog = OpenMainDialog("xmpp_button", 0, -1, false);
    XmppMode* mode = GetMode();
    const bool paired = mode != nullptr && mode->GetManager()->GetLoginState() == XmppManager::LOGIN_PAIRED;
    // Just the unpaired case is settled here; Update sets the mark from the unread state on its
    // first run with a mode.
    if (!paired)
        ShowPopupElement(dialog, "newmsg", false);
    mLoggedInLook = paired;
    ShowLook();
}

void StateButton::Update(double frameTime)
{
    XmppMode* mode = GetMode();
    if (mode != nullptr) {
        XmppManager* manager = mode->GetManager();
        ShowPopupElement(GetMainDialog(), "newmsg", manager->HasUnread());
        const bool paired = manager->GetLoginState() == XmppManager::LOGIN_PAIRED;
        // Contacts of a lost login are dropped. The empty test keeps this from being repeated on
        // each unpaired frame.
        if (!paired && !manager->GetRoster().empty())
            manager->ClearRoster();
        if (paired != mLoggedInLook) {
            mLoggedInLook = paired;
            ShowLook();
        }
    }
    StatePopup::Update(frameTime);
}

void StateButton::OnGuiEvent(GuiElement* element)
{
    XmppMode* mode = GetMode();
    const String& id = element->GetId();
    if (mode != nullptr && (id == "toggle_client" || id == "toggle_client_nc")) {
        // The login state is read at the click and not taken from the toggle's id, because the
        // look is refreshed just once a frame and may lag behind.
        if (mode->GetManager()->GetLoginState() == XmppManager::LOGIN_PAIRED)
            mode->ShowClient();
        else
            mode->ShowNotPaired();
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Xmpp
} // namespace Ro3
