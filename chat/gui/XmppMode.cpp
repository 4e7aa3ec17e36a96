/*
 * Switches the chat overlay between its looks and links it to the rest of the program. Each frame
 * the base mode is updated, then the chat manager, then the shortcut is checked; events pass
 * through a filter that keeps keys and clicks from the modes below while the overlay is expanded.
 * Requests from buttons and other modes end in a state change, and notices from the manager are
 * passed to the state concerned. States are looked up by type on each use, so Initialize has to
 * register them before any look can be shown.
 */
#include "chat/gui/XmppMode.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "chat/RosterChangedEvent.h"
#include "chat/XmppConnection.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppExpandedStates.h"
#include "chat/gui/XmppOverlayStates.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiButton.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"
#include "profile/store/Profile.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(XmppMode, "Ro3.XmppMode", Mode);

namespace {

// Yields null without a state manager or before the state is registered. Callers test for this, so
// an early request to show a look does nothing.
template <class T> T* RegisteredChatState(XmppMode* mode)
{
    StateManager* manager = mode->GetStateManager();
    return manager != nullptr ? dynamic_cast<T*>(manager->FindState(T::TYPE)) : nullptr;
}

// Both tests are needed: other elements may carry a similar id, and RefreshActionButtons relies on
// the type check for its static_cast. The prefix is compared without regard to case, so
// "XMPP_Action1" matches as well.
bool IsChatActionButton(GuiElement* element)
{
    return dynamic_cast<GuiButton*>(element) != nullptr && element->GetId().BeginsWithNoCase("xmpp_action");
}

} // namespace

// The manager is created while mShortcut and mArmed are not yet initialised, so its constructor
// must not call back into the overlay.
XmppMode::XmppMode() : mManager(std::make_unique<XmppManager>(this)), mArmed(false)
{
    SetChatPresenceLink(this);
}

XmppMode::~XmppMode()
{
    // The link is cleared only if it still points here; another object may have registered itself
    // since, and must keep its place.
    if (GetChatPresenceLink() == this)
        SetChatPresenceLink(nullptr);
    // Destroyed here and not with the other members, so that the manager's shutdown still finds a
    // complete overlay behind its pointer. GetManager returns null from this moment on.
    mManager.reset();
}

double XmppMode::ApplicationTime()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? application->GetTime() : 0.0;
}

// The states are registered before the connection is started, so that whatever the connection
// reports can find them.
void XmppMode::Initialize()
{
    Mode::Initialize();
    RegisterState(new Xmpp::StateHidden());
    RegisterState(new Xmpp::StateButton());
    RegisterState(new Xmpp::StateClient());
    RegisterState(new Xmpp::StateNotPaired());
    RegisterState(new Xmpp::StateAddFriend());
    // The first attempt now, not after the link's one-second countdown.
    mManager->GetConnection()->Connect();
    Application* application = GetSystemApplication();
    if (auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr) {
        const double now = application->GetTime();
        mShortcut.clear();
        // Loaded keys get device 0 and the current time. The time makes the arm delay of
        // CheckShortcut apply to them as to freshly recorded ones.
        for (const ShortcutEntry& entry : profile->GetShortcuts())
            mShortcut.push_back(KeyRecord{0, entry.userId, 0.0f, now});
    }
}

Xmpp::StateHidden* XmppMode::GetStateHidden() { return RegisteredChatState<Xmpp::StateHidden>(this); }
Xmpp::StateButton* XmppMode::GetStateButton() { return RegisteredChatState<Xmpp::StateButton>(this); }
Xmpp::StateClient* XmppMode::GetStateClient() { return RegisteredChatState<Xmpp::StateClient>(this); }
Xmpp::StateNotPaired* XmppMode::GetStateNotPaired() { return RegisteredChatState<Xmpp::StateNotPaired>(this); }
Xmpp::StateAddFriend* XmppMode::GetStateAddFriend() { return RegisteredChatState<Xmpp::StateAddFriend>(this); }

void XmppMode::ShowHidden()
{
    if (StateMachineState* state = GetStateHidden())
        ChangeState(state);
}

void XmppMode::ShowButton()
{
    if (StateMachineState* state = GetStateButton())
        ChangeState(state);
}

void XmppMode::ShowClient()
{
    if (StateMachineState* state = GetStateClient())
        ChangeState(state);
}

void XmppMode::ShowNotPaired()
{
    if (StateMachineState* state = GetStateNotPaired())
        ChangeState(state);
}

// The name goes in before the change of state, because activation rejects an empty one.
void XmppMode::OpenAddFriend(const std::wstring& playerName)
{
    if (Xmpp::StateAddFriend* state = GetStateAddFriend()) {
        state->SetUserName(playerName);
        ChangeState(state);
    }
}

// Opens a chat only from the collapsed button and only for a name in the roster; in other cases a
// paired user sees no change. An unpaired one gets the explanation instead.
void XmppMode::OpenChatWith(const std::wstring& playerName)
{
    if (mManager->GetLoginState() != XmppManager::LOGIN_PAIRED) {
        ShowNotPaired();
        return;
    }
    XmppRosterEntry* entry = mManager->FindRosterEntryByName(playerName);
    if (entry == nullptr || !IsActiveType(Xmpp::StateButton::TYPE))
        return;
    // The id is copied because the entry belongs to the manager's roster, and the change of look
    // in between may alter that roster.
    const std::wstring id = entry->id;
    ShowClient();
    if (Xmpp::StateClient* client = GetStateClient())
        client->OpenChatById(id);
}

// The manager runs before the shortcut check, so the check sees this frame's login state when it
// chooses between client and explanation.
void XmppMode::Update(double frameTime)
{
    Mode::Update(frameTime);
    mManager->Update(frameTime);
    CheckShortcut();
    // Counts down once per frame from 2: after the first update 1 is left, after the second 0, and
    // an Escape release is then treated normally again.
    if (mSwallowEscapeFrames > 0)
        --mSwallowEscapeFrames;
}

// The shortcut fires on release, not on press. While all its keys are held it is merely armed; the
// first frame in which one is up acts once and disarms, so holding the keys can't toggle the
// overlay over and over.
void XmppMode::CheckShortcut()
{
    if (mShortcut.empty())
        return;
    Xmpp::StateClient* client = GetStateClient();
    // Skips the check while this dialog is open, so that keys pressed for it don't switch the
    // overlay.
    if (client != nullptr && client->GetDialogStack() != nullptr && client->FindDialog("xmpp_keypress_monolog") != nullptr)
        return;
    System* system = GetSystem();
    const double now = ApplicationTime();
    bool broken = false;
    // One key that is up or too young is enough to break the combination. For a key stamped 10.0,
    // a check at 10.2 fails since 0.2 is below 0.25; from 10.25 on, holding it counts.
    for (const KeyRecord& key : mShortcut) {
        // A shortcut recorded or loaded just now must not fire from the keys that set it.
        if (now - key.time < kShortcutArmDelay || system == nullptr ||
            system->GetKeyState(key.device, key.key) == 0.0f) {
            broken = true;
            break;
        }
    }
    if (!broken) {
        mArmed = true;
        return;
    }
    if (!mArmed)
        return;
    mArmed = false;
    // Toggles by the current look: the button expands, the client and the explanation collapse. In
    // the hidden and add-friend looks the shortcut is used up without effect.
    if (IsActiveType(Xmpp::StateButton::TYPE)) {
        if (mManager->GetLoginState() == XmppManager::LOGIN_PAIRED)
            ShowClient();
        else
            ShowNotPaired();
    } else if (IsActiveType(Xmpp::StateClient::TYPE) || IsActiveType(Xmpp::StateNotPaired::TYPE)) {
        ShowButton();
    }
}

bool XmppMode::IsHiddenOrButton() const
{
    return IsActiveType(Xmpp::StateHidden::TYPE) || IsActiveType(Xmpp::StateButton::TYPE);
}

bool XmppMode::IsHiddenActive() const { return IsActiveType(Xmpp::StateHidden::TYPE); }

// A roster event refreshes the buttons and then travels on like any other. Keys and mouse events
// are held back from the modes below only while an expanded look is active.
bool XmppMode::HandleEvent(Event* event)
{
    if (auto* changed = dynamic_cast<Xmpp::RosterChangedEvent*>(event)) {
        if (changed->AreEntriesChanged())
            RefreshActionButtons();
    }
    const bool input = dynamic_cast<KeyEvent*>(event) != nullptr || dynamic_cast<MouseEvent*>(event) != nullptr;
    // Takes a single release: the counter is set to 0 at once, so a second Escape within the same
    // two frames goes through. Other keys, and the press itself, are not affected.
    if (auto* escape = dynamic_cast<KeyEvent*>(event);
        mSwallowEscapeFrames > 0 && escape != nullptr && escape->GetDevice() == 0 && escape->GetKey() == kEscapeKey &&
        !escape->IsPressed()) {
        mSwallowEscapeFrames = 0;
        return true;
    }
    if (input && GetTopState() != nullptr && !IsHiddenOrButton()) {
        auto* key = dynamic_cast<KeyEvent*>(event);
        // Only the add-friend and not-paired looks are collapsed by Escape here; the client is
        // left out of this test. It acts on the release, so one key stroke collapses once.
        if (key != nullptr && key->GetDevice() == 0 && key->GetKey() == kEscapeKey && !key->IsPressed() &&
            (IsActiveType(Xmpp::StateAddFriend::TYPE) || IsActiveType(Xmpp::StateNotPaired::TYPE))) {
            ShowButton();
        }
        Mode::HandleEvent(event);
        // Nothing below the expanded overlay gets keys or clicks.
        return true;
    }
    return Mode::HandleEvent(event);
}

void XmppMode::OnElementAction(GuiElement* element) { OnGuiEvent(element); }

// Goes through the buttons of all stacks, since action buttons may sit in any dialog, and finds
// each player by the name stored as the button's user id.
void XmppMode::RefreshActionButtons()
{
    System* system = GetSystem();
    auto* gui = system != nullptr ? dynamic_cast<GuiSystem*>(system->GetGuiSystem()) : nullptr;
    if (gui == nullptr)
        return;
    const Array<GuiElement*> buttons = gui->CollectElementsOfAllStacks(GuiButton::TYPE);
    for (int32_t i = 0; i < buttons.GetQuantity(); ++i) {
        if (!IsChatActionButton(buttons[i]))
            continue;
        auto* button = static_cast<GuiButton*>(buttons[i]);
        const XmppRosterEntry* entry = mManager->FindRosterEntryByName(WideFromUtf8(button->GetUserId().GetText()));
        // A pending request in either direction counts as a contact just like a friendship. A
        // player without an entry, or with any other subscription, gets the add-buddy look.
        const bool contact = entry != nullptr && (entry->subscription == XmppRosterEntry::ASKS_FRIENDSHIP ||
                                                  entry->subscription == XmppRosterEntry::FRIENDSHIP_REQUESTED ||
                                                  entry->subscription == XmppRosterEntry::FRIENDS);
        button->SetIcon(contact ? "xmppBtnicon_send" : "xmppBtnicon_addbuddy", kActionIconScale);
        button->SetTooltip(contact ? "xmpp_ttig_msg" : "xmpp_ttig_add");
    }
}

// Keep the icon rule here in step with RefreshActionButtons, which applies it again after roster
// changes; otherwise a button would change its look with the next event.
void XmppMode::UpdateBuddyButton(GuiButton* button, const std::wstring& playerName, const std::wstring& ownName)
{
    if (button == nullptr)
        return;
    if (playerName.empty() || playerName == ownName) {
        button->SetVisible(false);
        return;
    }
    button->SetVisible(true);
    // The name is stored as UTF-8 and turned back into wide text by RefreshActionButtons and
    // OnGuiEvent. It is how a click finds its player.
    button->SetUserId(Utf8StringFromWide(playerName));
    const XmppRosterEntry* entry = mManager->FindRosterEntryByName(playerName);
    const bool contact = entry != nullptr && (entry->subscription == XmppRosterEntry::ASKS_FRIENDSHIP ||
                                              entry->subscription == XmppRosterEntry::FRIENDSHIP_REQUESTED ||
                                              entry->subscription == XmppRosterEntry::FRIENDS);
    button->SetIcon(contact ? "xmppBtnicon_send" : "xmppBtnicon_addbuddy", kActionIconScale);
    button->SetTooltip(contact ? "xmpp_ttig_msg" : "xmpp_ttig_add");
}

// Receives elements of all kinds and ignores those that aren't action buttons or carry no name.
// What counts here is whether a roster entry exists, not its subscription.
void XmppMode::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr || !IsChatActionButton(element) || element->GetUserId().IsEmpty())
        return;
    const std::wstring name = WideFromUtf8(element->GetUserId().GetText());
    if (mManager->FindRosterEntryByName(name) != nullptr)
        OpenChatWith(name);
    else
        OpenAddFriend(name);
}

void XmppMode::SetHiddenStateFlag()
{
    if (Xmpp::StateHidden* hidden = GetStateHidden())
        hidden->SetStartupFlag(true);
}

// A popup that comes while another look is shown is dropped, not kept for later.
void XmppMode::ShowPopup(const std::wstring& header, const std::wstring& text, const String& image,
                         bool hideBackground)
{
    if (!IsActiveType(Xmpp::StateButton::TYPE))
        return;
    if (Xmpp::StateButton* button = GetStateButton())
        button->ShowPopup(header, text, image, hideBackground);
}

void XmppMode::ShowUserPopup(const std::wstring& header, const std::wstring& text, const XmppImgCell& picture)
{
    if (!IsActiveType(Xmpp::StateButton::TYPE))
        return;
    if (Xmpp::StateButton* button = GetStateButton())
        button->ShowUserPopup(header, text, picture);
}

// Disarms first, so that letting go of the keys just recorded doesn't fire the new shortcut. The
// profile receives key and time of each record; Initialize later replaces the time with that of
// loading.
void XmppMode::SetShortcut(const std::vector<KeyRecord>& keys)
{
    mShortcut = keys;
    mArmed = false;
    Application* application = GetSystemApplication();
    if (auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr) {
        std::vector<ShortcutEntry> stored;
        for (const KeyRecord& key : keys)
            stored.push_back(ShortcutEntry{key.key, key.time});
        profile->SetShortcuts(stored);
    }
}

// This and the next two notices reach the client state even while another look is active, so its
// view of the roster can follow changes made in the meantime.
void XmppMode::NotifyRosterReset()
{
    if (Xmpp::StateClient* client = GetStateClient())
        client->OnRosterReset();
}

void XmppMode::NotifyEntryRemoved(size_t index)
{
    if (Xmpp::StateClient* client = GetStateClient())
        client->OnEntryRemoved(index);
}

void XmppMode::NotifyRowsSwapped(size_t i, size_t j)
{
    if (Xmpp::StateClient* client = GetStateClient())
        client->OnRowsSwapped(i, j);
}

// The client is asked before the add-friend state, and the first that qualifies takes the results
// alone. False tells the caller that nobody did.
bool XmppMode::DeliverSearchResults(const std::vector<XmppRosterEntry>& entries)
{
    Xmpp::StateClient* client = GetStateClient();
    if (client != nullptr && HasStateOfType(client)) {
        client->OnSearchResults(entries);
        return true;
    }
    Xmpp::StateAddFriend* addFriend = GetStateAddFriend();
    if (addFriend != nullptr && HasStateOfType(addFriend)) {
        addFriend->OnSearchResult(entries);
        return true;
    }
    return false;
}

void XmppMode::RefreshGroupRacePane()
{
    if (IsActiveType(Xmpp::StateClient::TYPE))
        if (Xmpp::StateClient* client = GetStateClient())
            client->RefreshGroupRacePane();
}

void XmppMode::SendActiveStatus(int32_t status, const std::wstring& text) { mManager->SendActiveStatus(status, text); }

// Returns 0 for a name that isn't in the roster, which the caller can't tell from a contact whose
// presence is 0.
int32_t XmppMode::GetContactPresence(const std::wstring& nick)
{
    const XmppRosterEntry* entry = mManager->FindRosterEntryByName(nick);
    return entry != nullptr ? entry->presence : 0;
}

void XmppMode::SetUpActionButton(GuiDialog* dialog, const String& buttonId, const std::wstring& nick)
{
    if (dialog == nullptr)
        return;
    auto* button = dynamic_cast<GuiButton*>(dialog->FindElementById(buttonId, false));
    const Application* application = GetSystemApplication();
    auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
    // A button the dialog doesn't have arrives as null and is ignored there. Without a profile the
    // own name is empty, so any non-empty name gets a visible button.
    UpdateBuddyButton(button, nick, profile != nullptr ? profile->GetNickname() : std::wstring());
}

} // namespace Ro3
