/*
 * Runs the expanded client from activation to deactivation. Activation opens the roster pane,
 * collects the elements and meshes of its rows, reopens the further pane that was last shown and
 * starts listening to the input manager; deactivation drops those pointers and stops listening. In
 * between, Update refreshes the roster or leaves for the not-paired view when the login is lost,
 * and OnInputEvents turns raw device events into closing, sending, scrolling or shortcut
 * recording. The shown pane's number ties these together: it survives deactivation and decides
 * what Esc does.
 */
#include "chat/gui/XmppStateClient.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "chat/RosterChangedEvent.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppClientGui.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiRadio.h"
#include "media/input/InputManager.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(StateClient, "Ro3.Xmpp::StateClient", ModeStateBase);

namespace {

// The input queue's mouse keys the client reads.
constexpr int32_t kClientPointerX = -1000;
constexpr int32_t kClientPointerY = -1001;
constexpr int32_t kClientWheel = -1005;

// ShortcutText puts keys with these codes in front of the others. The codes are compared as the
// input queue delivers them, before ScanCodeToKey.
bool ClientIsModifierKey(int32_t key)
{
    return key == 29 || key == 42 || key == 54 || key == 56 || key == 157 || key == 184;
}

} // namespace

// The profile stores whether offline users are shown, and this state keeps the opposite. Without a
// system, an application or an active Profile they stay visible.
StateClient::StateClient()
{
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
    mHideOffline = profile != nullptr && !profile->GetShowOfflineUsers();
}

StateClient::~StateClient()
{
    // A mode torn down without leaving the state must not leave the manager
    // calling into freed memory.
    ListenToInput(false);
}

// Can be called repeatedly in either direction: mInputManager records where the listener is
// registered, and null means nowhere. The destructor relies on this when OnDeactivation has
// already stopped listening.
void StateClient::ListenToInput(bool listen)
{
    if (!listen) {
        if (mInputManager != nullptr) {
            System* system = GetSystem();
            // The manager is the platform system's; once it has gone there is nothing to leave.
            if (system != nullptr && system->GetInputManager() == mInputManager)
                mInputManager->RemoveListener(this);
            // Cleared even when the removal was skipped, so a later call does not touch a manager
            // that is gone.
            mInputManager = nullptr;
        }
        return;
    }
    System* system = GetSystem();
    auto* manager = system != nullptr ? dynamic_cast<InputManager*>(system->GetInputManager()) : nullptr;
    // Staying with the same manager must not add the listener a second time. This also covers the
    // case where there is no manager now and none was held.
    if (manager == mInputManager)
        return;
    // Leaves a previous manager before joining the new one, so the state is registered with one at
    // most.
    ListenToInput(false);
    mInputManager = manager;
    if (manager != nullptr)
        manager->AddListener(this);
}

XmppMode* StateClient::GetMode() const
{
    return mStateManager != nullptr ? dynamic_cast<XmppMode*>(mStateManager->GetOwner()) : nullptr;
}

XmppManager* StateClient::Manager() const
{
    XmppMode* mode = GetMode();
    return mode != nullptr ? mode->GetManager() : nullptr;
}

// Returns the manager's own list, not a copy, and null until an activation has found a manager.
std::vector<XmppRosterEntry>* StateClient::Roster() const
{
    XmppManager* manager = Manager();
    return mRosterLinked && manager != nullptr ? &manager->GetRoster() : nullptr;
}

// The pane codes and kNoEntry are negative, so they give null like an index past the end. Don't
// keep the pointer across changes to the roster: the vector may move its entries.
XmppRosterEntry* StateClient::Entry(int32_t index) const
{
    std::vector<XmppRosterEntry>* roster = Roster();
    if (roster == nullptr || index < 0 || static_cast<size_t>(index) >= roster->size())
        return nullptr;
    return &(*roster)[static_cast<size_t>(index)];
}

GuiDialog* StateClient::RosterPane() const { return FindDialog(kRosterPane); }

// ---- Activation

void StateClient::OnActivation(StateMachineState* previous)
{
    // The base activation empties the dialog list, so the roster pane has to be opened after it.
    ModeStateBase::OnActivation(previous);
    GuiDialog* pane = OpenDialog(kRosterPane, 0, -1, false, true);
    mMessages = nullptr;
    mChatImage = Ptr<LMesh>();
    mRosterLinked = Manager() != nullptr;
    // Zero or more is the roster index of a chat, which is not reopened: 3 becomes PANE_NONE,
    // while PANE_SEARCH (-3) stays and is restored below.
    if (mShownPane >= 0)
        mShownPane = PANE_NONE;
    if (System* system = GetSystem()) {
        // OnDeactivation puts this cursor state back.
        mSavedCursor = system->IsCursorShown();
        system->ShowCursor(true);
    }
    mRows.clear();
    mOwnImage = CreateMeshCopy(pane, "own_contact_img");
    // Marks the own picture as changed, since its mesh was fetched anew for this activation.
    if (XmppManager* manager = Manager())
        manager->GetOwnEntry().picture.written = 1;
    // The dialog decides the number of rows: they are looked up by number from 0 until one lacks a
    // part. The break comes before push_back, so mRows holds complete rows and its button and icon
    // pointers need no null test.
    for (int32_t r = 0; pane != nullptr; ++r) {
        Row row;
        // A row shows a picture and an active game, each on a mesh of its own.
        row.image = CreateMeshCopy(pane, ClientGui::RowId("contact_img", r));
        row.activeGame = row.image ? CreateMeshCopy(pane, ClientGui::RowId("activegame", r)) : Ptr<LMesh>();
        if (!row.image || !row.activeGame)
            break;
        row.button = ClientGui::Element<GuiRadio>(pane, ClientGui::RowId("contact_button", r));
        row.detailsOpen = ClientGui::Element<GuiButton>(pane, ClientGui::RowId("contact_details_open", r));
        row.detailsClose = ClientGui::Element<GuiButton>(pane, ClientGui::RowId("contact_details_close", r));
        row.iconNewMessage = ClientGui::Element<GuiElement>(pane, ClientGui::RowId("contact_icon_newmsg", r));
        row.iconAsked = ClientGui::Element<GuiElement>(pane, ClientGui::RowId("contact_icon_qm", r));
        row.iconState = ClientGui::Element<GuiElement>(pane, ClientGui::RowId("contact_icon_cs", r));
        if (row.button == nullptr || row.detailsOpen == nullptr || row.detailsClose == nullptr ||
            row.iconNewMessage == nullptr || row.iconAsked == nullptr || row.iconState == nullptr)
            break;
        row.button->SetAllowDeselect(true);
        mRows.push_back(row);
    }
    // The row groups, in the order the pane lists them.
    std::vector<GuiElement*> groups;
    // The prefix search can also return longer ids, so the exact id is checked. All groups share
    // that id without a row number, which leaves their order as the one link to the rows.
    for (GuiElement* element : ClientGui::ElementsWithPrefix(pane, "contact_group"))
        if (element->GetId() == "contact_group")
            groups.push_back(element);
    if (groups.size() != mRows.size())
        LogError("Xmpp::StateClient::OnActivation: unequal roster item stuff count detected");
    // Stops at the shorter list. With 8 rows and 7 groups, the last row keeps a null group.
    for (size_t r = 0; r < mRows.size() && r < groups.size(); ++r)
        mRows[r].group = groups[r];
    mDetailsIcons.clear();
    mDetailsIconPlatforms.clear();
    // The number of icons found so far is the number of the next one to ask for; the first missing
    // icon ends the loop.
    while (Ptr<LMesh> icon = CreateMeshCopy(pane, ClientGui::RowId("gameicon", static_cast<int32_t>(mDetailsIcons.size()))))
        mDetailsIcons.push_back(icon);
    mDetailsPanel = pane != nullptr ? pane->FindElementById("contact_details", false) : nullptr;
    for (const char* toggle : {"toggle_grouprace", "toggle_search", "toggle_preferences", "toggle_help"})
        if (auto* radio = ClientGui::Element<GuiRadio>(pane, toggle))
            radio->SetAllowDeselect(true);
    ClientGui::Show(pane, "newmsg", false);
    ApplyOfflineToggles();
    UpdateOwnContact(true);
    CloseContactDetails();
    // The remembered pane is taken aside and the field reset first, so that the Show call starts
    // with no pane shown.
    const int32_t remembered = mShownPane;
    mShownPane = PANE_NONE;
    if (remembered == PANE_GROUPRACE)
        ShowGroupRacePane(true);
    else if (remembered == PANE_SEARCH)
        ShowSearchPane(true);
    else if (remembered == PANE_PREFERENCES)
        ShowPrefPane(true);
    else if (remembered == PANE_HELP)
        ShowHelpPane(true);
    // The order must match the Pane values from PANE_GROUPRACE upwards: for PANE_SEARCH the index
    // is -3 - (-4) = 1, which is "toggle_search". The range test below keeps PANE_NONE and chats
    // out of the array.
    const char* toggles[] = {"toggle_grouprace", "toggle_search", "toggle_preferences", "toggle_help"};
    if (pane != nullptr && remembered < 0 && remembered >= PANE_GROUPRACE)
        pane->SetButtonSelected(toggles[remembered - PANE_GROUPRACE], true);
    mGroupRaceOffset = 0;
    mGroupRaceRows = 0;
    // Listening starts after the rows and panes are set up, so no input event meets a half-built
    // state.
    ListenToInput(true);
    mRosterDirty = true;
}

// Clears the pointers into the dialogs before the base class deactivates. mShownPane is left alone
// on purpose: the next activation reads it to reopen a further pane.
void StateClient::OnDeactivation(StateMachineState* next)
{
    if (System* system = GetSystem())
        system->ShowCursor(mSavedCursor);
    ListenToInput(false);
    mRecording.clear();
    mSearchResults.clear();
    mMessages = nullptr;
    mDetailsPanel = nullptr;
    mRows.clear();
    mOwnImage = Ptr<LMesh>();
    mChatImage = Ptr<LMesh>();
    mDetailsIcons.clear();
    mDetailsIconPlatforms.clear();
    ModeStateBase::OnDeactivation(next);
}

void StateClient::ApplyOfflineToggles()
{
    GuiDialog* pane = RosterPane();
    ClientGui::Show(pane, "toggle_offline_hidden", mHideOffline);
    ClientGui::Show(pane, "toggle_offline_shown", !mHideOffline);
}

// ---- Frame

void StateClient::Update(double frameTime)
{
    XmppManager* manager = Manager();
    // Losing the login ends the client's frame early. The details entry and the shown pane are
    // forgotten before the roster is reset, so the next activation reopens no pane, and nothing
    // else runs after the switch to the not-paired view.
    if (manager != nullptr && manager->GetLoginState() != XmppManager::LOGIN_PAIRED) {
        mDetailsEntry = kNoEntry;
        mShownPane = PANE_NONE;
        manager->ResetRoster();
        if (XmppMode* mode = GetMode())
            mode->ShowNotPaired();
        return;
    }
    RefreshRoster();
    UpdateOwnContact(false);
    UpdateShortcutRecording();
    ModeStateBase::Update(frameTime);
}

// The event just sets the dirty mark and the next Update redraws, so several changes within a
// frame cost one redraw. The base class still gets the event.
bool StateClient::HandleEvent(Event* event)
{
    if (dynamic_cast<RosterChangedEvent*>(event) != nullptr)
        MarkRosterDirty();
    return ModeStateBase::HandleEvent(event);
}

// Works through the queue in order. An Esc release or a wheel notch that scrolled something ends
// the call, and the rest of the queue is not looked at.
void StateClient::OnInputEvents(Array<InputEvent>* queue)
{
    if (queue == nullptr)
        return;
    System* system = GetSystem();
    // Gives a starting position for a queue without pointer moves; moves in the queue then
    // override it.
    if (system != nullptr)
        system->GetMousePosition(mPointerX, mPointerY);
    for (int32_t i = 0; i < queue->GetQuantity(); ++i) {
        const InputEvent event = (*queue)[i];
        if (event.device == INPUT_MOUSE) {
            // The pointer moves within the queue: a notch goes where it is at that point.
            if (event.key == kClientPointerX)
                mPointerX = event.value;
            else if (event.key == kClientPointerY)
                mPointerY = event.value;
        }
        // Esc may close the recording part way through the queue.
        if (GetDialogStack() != nullptr && FindDialog("xmpp_keypress_monolog") != nullptr) {
            // While the recording dialog is open, the Esc, Return and wheel handling below is
            // skipped for the event. Mouse events have just moved the pointer above and are not
            // recorded.
            if (event.device == INPUT_KEYBOARD)
                RecordShortcutKey(event);
            continue;
        }
        // A value of 0 is the release. The queue carries scan codes, so they are converted before
        // they are compared with the mode's key constants.
        if (event.device == INPUT_KEYBOARD && event.value == 0.0f && system != nullptr &&
            system->ScanCodeToKey(event.key) == XmppMode::kEscapeKey) {
            // Each release goes back one step: with a chat open, the first Esc closes the chat and
            // the next one collapses the overlay.
            if (mShownPane == PANE_NONE) {
                if (XmppMode* mode = GetMode()) {
                    mode->ShowButton();
                    mode->SwallowEscapeRelease();
                }
            } else {
                CloseShownPane();
            }
            return;
        }
        // Return in the chat sends the typed line, as "send" does.
        if (event.device == INPUT_KEYBOARD && event.value == 0.0f && system != nullptr &&
            (system->ScanCodeToKey(event.key) == XmppMode::kReturnKey ||
             system->ScanCodeToKey(event.key) == XmppMode::kNumEnterKey) &&
            FindDialog(kChatPane) != nullptr) {
            // Unlike Esc, sending does not end the call, so later events in the queue are still
            // handled.
            SendTypedLine();
            continue;
        }
        if (event.device == INPUT_MOUSE && event.key == kClientWheel && event.value != 0.0f) {
            // The dialogs are tried in this order until one accepts the notch. One that is closed,
            // not under the pointer or without a usable scroll button refuses, and the next is
            // asked.
            for (const char* dialog : {kRosterPane, kChatPane, kSearchPane, kGroupRacePane})
                if (ScrollDialogByWheel(dialog, event.value))
                    return;
        }
    }
}

void StateClient::RecordShortcutKey(const InputEvent& event)
{
    System* system = GetSystem();
    if (system != nullptr && system->ScanCodeToKey(event.key) == XmppMode::kEscapeKey) {
        // Esc cancels on its release and is never part of a shortcut.
        if (event.value == 0.0f)
            CloseDialogByName("xmpp_keypress_monolog", -1);
        return;
    }
    XmppMode::KeyRecord record;
    record.device = event.device;
    record.key = event.key;
    record.value = event.value;
    record.time = event.time;
    // Holds one record per key, with its latest value and time. Pressing Control, pressing K and
    // releasing K leaves two records, K's with value 0. Overwriting in place keeps the order of
    // first use, which ShortcutText builds on.
    auto same = std::find_if(mRecording.begin(), mRecording.end(),
                             [&](const XmppMode::KeyRecord& held) { return held.key == record.key; });
    if (same != mRecording.end())
        *same = record;
    else
        mRecording.push_back(record);
}

bool StateClient::ScrollDialogByWheel(const String& dialogName, float value)
{
    GuiDialog* dialog = GetDialogStack() != nullptr ? FindDialog(dialogName) : nullptr;
    GuiElement* background = dialog != nullptr ? dialog->FindElementById("background", false) : nullptr;
    if (background == nullptr || value == 0.0f)
        return false;
    float x = 0.0f;
    float y = 0.0f;
    background->GetAbsolutePosition(x, y);
    // The left and top edges count as inside, the right and bottom ones as outside: a background
    // at x 100 with width 200 takes 100 up to, but not including, 300.
    if (mPointerX < x || mPointerY < y || mPointerX >= x + background->GetWidth() ||
        mPointerY >= y + background->GetHeight())
        return false;
    // A positive notch scrolls up, a negative one down. A hidden or disabled button makes the call
    // return false, so the caller can try another dialog.
    auto* button = ClientGui::Element<GuiButton>(dialog, value > 0.0f ? "scroll_up" : "scroll_down");
    if (button == nullptr || !button->IsVisible() || button->IsDisabled())
        return false;
    // Goes through the same handler as a click, so the wheel needs no scrolling code of its own.
    OnGuiEvent(button);
    return true;
}

// ---- Texts

std::wstring StateClient::ShortcutText(const std::vector<XmppMode::KeyRecord>& keys)
{
    if (keys.empty())
        return L"---";
    System* system = GetSystem();
    std::wstring text;
    // The first name stands alone; after it a modifier goes in front and any other key at the end.
    // K, Control, Shift grows from "K" to "Control+K" to "Shift+Control+K", so a later modifier
    // comes before an earlier one.
    for (const XmppMode::KeyRecord& record : keys) {
        const std::wstring name = system != nullptr ? system->GetKeyDisplayName(record.key) : std::wstring();
        // Left and right Control, Shift and Alt read first, as people say them.
        if (text.empty())
            text = name;
        else if (ClientIsModifierKey(record.key))
            text = name + L"+" + text;
        else
            text += L"+" + name;
    }
    return text;
}

std::wstring StateClient::GroupRaceTimeText(const ChatRecord& record)
{
    // The duration is added in seconds and DateTime works out the clock time, so a race may run
    // past midnight: a start on 05.03. at 23:50 with 1200 seconds gives "05.03. 23:50 - 00:10",
    // without the end's date.
    DateTime end;
    end.SetTime(record.start.GetSeconds() + record.durationSeconds);
    wchar_t text[64];
    // swprintf takes the buffer size in wide characters, not bytes, hence the division. The text
    // is 20 characters long with two-digit fields, well within the 64.
    std::swprintf(text, sizeof text / sizeof text[0], L"%02i.%02i. %02i:%02i - %02i:%02i", record.start.GetDay(),
                  record.start.GetMonth(), record.start.GetHour(), record.start.GetMinute(), end.GetHour(),
                  end.GetMinute());
    return text;
}

} // namespace Xmpp
} // namespace Ro3
