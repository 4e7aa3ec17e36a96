#include "chat/gui/XmppStateClient.h"

#include "app/application/Application.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "chat/RosterChangedEvent.h"
#include "chat/XmppManager.h"
#include "core/system/DateTime.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/fonts/GuiFont.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "media/input/InputManager.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace Ro3 {
namespace Xmpp {

RO3_IMPLEMENT_RTTI(StateClient, "Ro3.Xmpp::StateClient", ModeStateBase);

namespace {

const char* const kRosterPane = "xmpp_roster_pane";
const char* const kChatPane = "xmpp_chat_pane";
const char* const kSearchPane = "xmpp_search_pane";
const char* const kPrefPane = "xmpp_pref_pane";
const char* const kHelpPane = "xmpp_help_pane";
const char* const kGroupRacePane = "xmpp_grouprace_pane";

const ColorRGBA kOnlineColor(0.0f, 0.0f, 0.0f, 1.0f);
const ColorRGBA kOfflineColor(0.53333336f, 0.53333336f, 0.53333336f, 1.0f);
const ColorRGBA kReceivedColor(0.2f, 0.19607843f, 0.19215687f, 1.0f);
const ColorRGBA kOwnLineColor(0.50980395f, 0.49803922f, 0.49019608f, 1.0f);

// Row r's element X is the element whose id is X followed by r.
String ClientRowId(const char* prefix, int32_t row) { return String((std::string(prefix) + std::to_string(row)).c_str()); }

template <class T> T* ClientElement(GuiDialog* dialog, const String& id)
{
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindElementById(id, false)) : nullptr;
}

void ClientShow(GuiDialog* dialog, const String& id, bool shown)
{
    if (GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr)
        element->SetVisible(shown);
}

void ClientShowElement(GuiElement* element, bool shown)
{
    if (element != nullptr)
        element->SetVisible(shown);
}

void ClientDisable(GuiDialog* dialog, const char* id, bool disabled)
{
    if (dialog != nullptr)
        dialog->SetButtonDisabled(id, disabled);
}

bool ClientIdBegins(const String& id, const char* prefix)
{
    const size_t length = std::char_traits<char>::length(prefix);
    return static_cast<size_t>(id.GetLength()) >= length && std::string(id.GetText(), length) == prefix;
}

GuiDialog* ClientDialogOf(GuiElement* element)
{
    for (GuiElement* parent = element; parent != nullptr; parent = parent->GetParent())
        if (auto* dialog = dynamic_cast<GuiDialog*>(parent))
            return dialog;
    return element != nullptr ? element->GetOwner() : nullptr;
}

// Every element of the dialog whose id begins with the prefix.
std::vector<GuiElement*> ClientElementsWithPrefix(GuiDialog* dialog, const char* prefix)
{
    std::vector<GuiElement*> found;
    if (dialog == nullptr)
        return found;
    Array<GuiElement*> all;
    dialog->CollectElements(GuiElement::TYPE, all, false);
    for (int32_t i = 0; i < all.GetQuantity(); ++i)
        if (all[i] != nullptr && ClientIdBegins(all[i]->GetId(), prefix))
            found.push_back(all[i]);
    return found;
}

std::wstring ClientGuiText(GuiStack* stack, const char* key)
{
    std::wstring text;
    if (stack != nullptr)
        stack->GetTextOrKey(text, key);
    return text;
}

// The input queue's mouse keys the client reads.
constexpr int32_t kClientPointerX = -1000;
constexpr int32_t kClientPointerY = -1001;
constexpr int32_t kClientWheel = -1005;

bool ClientIsModifierKey(int32_t key)
{
    return key == 29 || key == 42 || key == 54 || key == 56 || key == 157 || key == 184;
}

} // namespace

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

void StateClient::ListenToInput(bool listen)
{
    if (!listen) {
        if (mInputManager != nullptr) {
            System* system = GetSystem();
            // The manager is the platform system's; once it has gone there is nothing to leave.
            if (system != nullptr && system->GetInputManager() == mInputManager)
                mInputManager->RemoveListener(this);
            mInputManager = nullptr;
        }
        return;
    }
    System* system = GetSystem();
    auto* manager = system != nullptr ? dynamic_cast<InputManager*>(system->GetInputManager()) : nullptr;
    if (manager == mInputManager)
        return;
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

std::vector<XmppRosterEntry>* StateClient::Roster() const
{
    XmppManager* manager = Manager();
    return mRosterLinked && manager != nullptr ? &manager->GetRoster() : nullptr;
}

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
    ModeStateBase::OnActivation(previous);
    GuiDialog* pane = OpenDialog(kRosterPane, 0, -1, false, true);
    mMessages = nullptr;
    mChatImage = Ptr<LMesh>();
    mRosterLinked = Manager() != nullptr;
    if (mShownPane >= 0)
        mShownPane = PANE_NONE;
    if (System* system = GetSystem()) {
        mSavedCursor = system->IsCursorShown();
        system->ShowCursor(true);
    }
    mRows.clear();
    mOwnImage = CreateMeshCopy(pane, "own_contact_img");
    if (XmppManager* manager = Manager())
        manager->GetOwnEntry().picture.written = 1;
    for (int32_t r = 0; pane != nullptr; ++r) {
        Row row;
        // A row shows a picture and an active game, each on a mesh of its own.
        row.image = CreateMeshCopy(pane, ClientRowId("contact_img", r));
        row.activeGame = row.image ? CreateMeshCopy(pane, ClientRowId("activegame", r)) : Ptr<LMesh>();
        if (!row.image || !row.activeGame)
            break;
        row.button = ClientElement<GuiRadio>(pane, ClientRowId("contact_button", r));
        row.detailsOpen = ClientElement<GuiButton>(pane, ClientRowId("contact_details_open", r));
        row.detailsClose = ClientElement<GuiButton>(pane, ClientRowId("contact_details_close", r));
        row.iconNewMessage = ClientElement<GuiElement>(pane, ClientRowId("contact_icon_newmsg", r));
        row.iconAsked = ClientElement<GuiElement>(pane, ClientRowId("contact_icon_qm", r));
        row.iconState = ClientElement<GuiElement>(pane, ClientRowId("contact_icon_cs", r));
        if (row.button == nullptr || row.detailsOpen == nullptr || row.detailsClose == nullptr ||
            row.iconNewMessage == nullptr || row.iconAsked == nullptr || row.iconState == nullptr)
            break;
        row.button->SetAllowDeselect(true);
        mRows.push_back(row);
    }
    // The row groups, in the order the pane lists them.
    std::vector<GuiElement*> groups;
    for (GuiElement* element : ClientElementsWithPrefix(pane, "contact_group"))
        if (element->GetId() == "contact_group")
            groups.push_back(element);
    if (groups.size() != mRows.size())
        LogError("Xmpp::StateClient::OnActivation: unequal roster item stuff count detected");
    for (size_t r = 0; r < mRows.size() && r < groups.size(); ++r)
        mRows[r].group = groups[r];
    mDetailsIcons.clear();
    mDetailsIconPlatforms.clear();
    while (Ptr<LMesh> icon = CreateMeshCopy(pane, ClientRowId("gameicon", static_cast<int32_t>(mDetailsIcons.size()))))
        mDetailsIcons.push_back(icon);
    mDetailsPanel = pane != nullptr ? pane->FindElementById("contact_details", false) : nullptr;
    mDetailsPanelBaseY = mDetailsPanel != nullptr ? mDetailsPanel->GetY() : 0.0f;
    for (const char* toggle : {"toggle_grouprace", "toggle_search", "toggle_preferences", "toggle_help"})
        if (auto* radio = ClientElement<GuiRadio>(pane, toggle))
            radio->SetAllowDeselect(true);
    ClientShow(pane, "newmsg", false);
    ApplyOfflineToggles();
    UpdateOwnContact(true);
    CloseContactDetails();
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
    const char* toggles[] = {"toggle_grouprace", "toggle_search", "toggle_preferences", "toggle_help"};
    if (pane != nullptr && remembered < 0 && remembered >= PANE_GROUPRACE)
        pane->SetButtonSelected(toggles[remembered - PANE_GROUPRACE], true);
    mGroupRaceOffset = 0;
    mGroupRaceRows = 0;
    ListenToInput(true);
    mRosterDirty = true;
}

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
    ClientShow(pane, "toggle_offline_hidden", mHideOffline);
    ClientShow(pane, "toggle_offline_shown", !mHideOffline);
}

// ---- Frame

void StateClient::Update(double frameTime)
{
    XmppManager* manager = Manager();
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

bool StateClient::HandleEvent(Event* event)
{
    if (dynamic_cast<RosterChangedEvent*>(event) != nullptr)
        MarkRosterDirty();
    return ModeStateBase::HandleEvent(event);
}

void StateClient::OnInputEvents(Array<InputEvent>* queue)
{
    if (queue == nullptr)
        return;
    System* system = GetSystem();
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
            if (event.device == INPUT_KEYBOARD)
                RecordShortcutKey(event);
            continue;
        }
        if (event.device == INPUT_KEYBOARD && event.value == 0.0f && system != nullptr &&
            system->ScanCodeToKey(event.key) == XmppMode::kEscapeKey) {
            if (mShownPane == PANE_NONE) {
                if (XmppMode* mode = GetMode())
                    mode->ShowButton();
            } else {
                CloseShownPane();
            }
            return;
        }
        if (event.device == INPUT_MOUSE && event.key == kClientWheel && event.value != 0.0f) {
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
    if (mPointerX < x || mPointerY < y || mPointerX >= x + background->GetWidth() ||
        mPointerY >= y + background->GetHeight())
        return false;
    auto* button = ClientElement<GuiButton>(dialog, value > 0.0f ? "scroll_up" : "scroll_down");
    if (button == nullptr || !button->IsVisible() || button->IsDisabled())
        return false;
    OnGuiEvent(button);
    return true;
}

// ---- Roster

void StateClient::MarkRosterDirty()
{
    DeselectChatRow();
    mRosterDirty = true;
}

int32_t StateClient::VisibleCount() const
{
    std::vector<XmppRosterEntry>* roster = Roster();
    if (roster == nullptr)
        return 0;
    int32_t hidden = 0;
    for (const XmppRosterEntry& entry : *roster) {
        if (entry.unread != 0 || entry.chatOpen != 0)
            continue;
        if (entry.subscription == XmppRosterEntry::NO_FRIENDSHIP ||
            (mHideOffline && entry.presence == 0 && entry.subscription == XmppRosterEntry::FRIENDS))
            ++hidden;
    }
    return static_cast<int32_t>(roster->size()) - hidden;
}

int32_t StateClient::EntryOfRow(int32_t row) const
{
    const int32_t e = mRosterOffset + row;
    if (mDetailsEntry != kNoEntry && mDetailsEntry < e)
        return e - 2;
    return e;
}

void StateClient::RefreshRoster()
{
    std::vector<XmppRosterEntry>* roster = Roster();
    if (!mRosterDirty || roster == nullptr)
        return;
    mRosterDirty = false;
    GuiDialog* pane = RosterPane();
    const int32_t visible = VisibleCount();
    const int32_t extra = mDetailsEntry != kNoEntry ? 2 : 0;
    const int32_t rows = static_cast<int32_t>(mRows.size());
    const int32_t beyond = visible + extra - rows;
    mRosterOffset = std::clamp(mRosterOffset, 0, std::max(beyond, 0));
    if (mDetailsEntry == kNoEntry && visible <= rows)
        mRosterOffset = 0;

    const bool scrolling = rows < visible + 2;
    ClientShow(pane, "scroll_up", scrolling);
    ClientShow(pane, "scroll_down", scrolling);
    ClientDisable(pane, "scroll_up", visible == 0);
    ClientDisable(pane, "scroll_down", visible == 0);
    if (auto* slider = ClientElement<GuiSlider>(pane, "slider")) {
        slider->SetVisible(scrolling);
        slider->SetDisabled(beyond <= 0);
        slider->SetMin(0.0f);
        slider->SetMax(static_cast<float>(std::max(beyond, 1)));
        slider->SetValue(static_cast<float>(mRosterOffset), false);
    }
    ClientShowElement(mDetailsPanel, false);

    // An arriving message opens its chat when the client shows nothing else.
    if (mShownPane == PANE_NONE || mShownPane >= 0) {
        int32_t toOpen = -1;
        for (int32_t i = 0; i < visible; ++i)
            if ((*roster)[static_cast<size_t>(i)].chatOpen != 0) {
                toOpen = i;
                break;
            }
        if (toOpen < 0)
            for (int32_t i = 0; i < visible; ++i)
                if ((*roster)[static_cast<size_t>(i)].unread != 0)
                    toOpen = i;
        if (toOpen >= 0)
            OpenChat(toOpen);
    }

    const int32_t detailsRow = mDetailsEntry != kNoEntry ? mDetailsEntry - mRosterOffset : -10;
    for (int32_t r = 0; r < rows; ++r) {
        Row& row = mRows[static_cast<size_t>(r)];
        const bool underPanel = r == detailsRow + 1 || r == detailsRow + 2;
        if (r >= visible + extra || underPanel) {
            ClientShowElement(row.group, false);
            continue;
        }
        int32_t e = mRosterOffset + r;
        if (e == mDetailsEntry && mDetailsPanel != nullptr) {
            mDetailsPanel->SetVisible(true);
            if (row.group != nullptr) {
                float x = 0.0f;
                float y = 0.0f;
                float panelX = 0.0f;
                float panelY = 0.0f;
                row.group->GetAbsolutePosition(x, y);
                mDetailsPanel->GetAbsolutePosition(panelX, panelY);
                // SetY offsets from the template's place, where the panel stood at activation.
                mDetailsPanel->SetY(mDetailsPanel->GetY() + (y - panelY) - mDetailsPanelBaseY);
            }
            ShowContactDetails(e);
        }
        e = EntryOfRow(r);
        if (e < 0 || static_cast<size_t>(e) >= roster->size()) {
            ClientShowElement(row.group, false);
            continue;
        }
        ClientShowElement(row.group, true);
        XmppRosterEntry& entry = (*roster)[static_cast<size_t>(e)];
        if (auto* name = ClientElement<GuiText>(pane, ClientRowId("contact_displayname", r)))
            name->SetPlainText(FitText(name, entry.name), entry.presence == 1 ? kOnlineColor : kOfflineColor, false);
        if (entry.chatOpen != 0 && !row.button->IsSelected())
            row.button->SetSelected(true);
        row.iconNewMessage->SetVisible(entry.unread != 0 && entry.subscription == XmppRosterEntry::FRIENDS);
        row.iconAsked->SetVisible(entry.subscription == XmppRosterEntry::FRIENDSHIP_REQUESTED);
        row.iconState->SetVisible(entry.subscription == XmppRosterEntry::ASKS_FRIENDSHIP ||
                                  entry.subscription == XmppRosterEntry::DECLINED ||
                                  entry.subscription == XmppRosterEntry::REMOVED);
        row.detailsOpen->SetVisible(e != mDetailsEntry);
        row.detailsClose->SetVisible(e == mDetailsEntry);
        UpdateRowPicture(r, entry);
        UpdateRowActiveGame(r, entry);
        if (e == 0 && pane != nullptr) {
            pane->SetButtonDisabled("scroll_up", true);
            pane->FocusButtonById("scroll_down");
        }
        if (e == visible - 1 && pane != nullptr) {
            pane->SetButtonDisabled("scroll_down", true);
            pane->FocusButtonById("scroll_up");
        }
    }
    XmppManager* manager = Manager();
    ClientShow(pane, "newmsg", manager != nullptr && manager->HasUnread());
    if (GuiDialog* chat = mShownPane >= 0 ? FindDialog(kChatPane) : nullptr)
        chat->FocusButtonById("input");
    else if (GuiDialog* search = mShownPane == PANE_SEARCH ? FindDialog(kSearchPane) : nullptr)
        search->FocusButtonById("search_input");
}

void StateClient::UpdateOwnContact(bool force)
{
    XmppManager* manager = Manager();
    if (manager == nullptr)
        return;
    UpdateOwnPicture();
    if (!manager->TakeOwnEntryChanged() && !force)
        return;
    const XmppRosterEntry& own = manager->GetOwnEntry();
    GuiDialog* pane = RosterPane();
    if (auto* status = ClientElement<GuiText>(pane, "own_contact_status"))
        status->SetPlainText(own.statusText, false);
    if (auto* name = ClientElement<GuiText>(pane, "own_contact_displayname"))
        name->SetPlainText(FitText(name, own.name), false);
    ClientShow(pane, "own_contact_online", own.presence == 1);
    ClientShow(pane, "own_contact_away", own.presence != 1);
    if (GuiDialog* pref = FindDialog(kPrefPane)) {
        if (auto* input = ClientElement<GuiText>(pref, "status_input"))
            input->SetText(own.statusText, false);
        pref->SetButtonDisabled("status_abort", own.statusText.empty());
        pref->SetButtonDisabled("status_confirm", true);
    }
}

std::wstring StateClient::FitText(GuiText* element, const std::wstring& text)
{
    if (element == nullptr)
        return text;
    Ptr<GuiFont> font = element->GetFont();
    if (font == nullptr)
        return text;
    System* system = GetSystem();
    auto* gui = system != nullptr ? dynamic_cast<GuiSystem*>(system->GetGuiSystem()) : nullptr;
    const float width = element->GetWidth() * (gui != nullptr ? gui->GetConfigFloat("aspect", 1.0f) : 1.0f);
    if (font->MeasureText(text) <= width || text.empty())
        return text;
    std::wstring base = text.substr(0, text.size() - 1);
    while (!base.empty() && font->MeasureText(base + L"...") > width)
        base.pop_back();
    return base + L"...";
}

// ---- Details

void StateClient::ShowContactDetails(int32_t entryIndex)
{
    XmppRosterEntry* entry = Entry(entryIndex);
    GuiDialog* pane = RosterPane();
    if (entry == nullptr || pane == nullptr)
        return;
    if (auto* status = ClientElement<GuiText>(pane, "contact_details_status"))
        status->SetPlainText(entry->statusText, false);
    switch (entry->subscription) {
    case XmppRosterEntry::ASKS_FRIENDSHIP:
        ClientShow(pane, "contact_details_confirm", true);
        ClientShow(pane, "contact_details_delete", true);
        break;
    case XmppRosterEntry::FRIENDSHIP_REQUESTED:
    case XmppRosterEntry::DECLINED:
    case XmppRosterEntry::REMOVED:
    case XmppRosterEntry::FRIENDS:
        ClientShow(pane, "contact_details_confirm", false);
        ClientShow(pane, "contact_details_delete", true);
        break;
    case XmppRosterEntry::NO_FRIENDSHIP:
        ClientShow(pane, "contact_details_confirm", false);
        ClientShow(pane, "contact_details_delete", false);
        break;
    default:
        break;
    }
    ClientShow(pane, "contact_details_text", false);
    mDetailsStep = 0;
    ShowDetailsIcons(*entry);
}

void StateClient::CloseContactDetails()
{
    if (mDetailsEntry == kNoEntry)
        return;
    if (XmppRosterEntry* entry = Entry(mDetailsEntry))
        entry->selected = 0;
    mDetailsEntry = kNoEntry;
    mDetailsStep = 0;
    mDetailsIconOffset = 0;
    if (GuiDialog* pane = RosterPane()) {
        if (GuiElement* confirm = pane->FindElementById("contact_details_confirm", false))
            confirm->SetTooltipText(std::wstring());
        if (GuiElement* remove = pane->FindElementById("contact_details_delete", false))
            remove->SetTooltipText(std::wstring());
    }
}

void StateClient::DeselectChatRow()
{
    GuiDialog* pane = RosterPane();
    if (pane == nullptr || mShownPane < 0)
        return;
    const int32_t r = mShownPane - mRosterOffset;
    if (r >= 0 && r < static_cast<int32_t>(mRows.size()) && mRows[static_cast<size_t>(r)].button->IsSelected())
        mRows[static_cast<size_t>(r)].button->ForceDeselect();
}

void StateClient::ShowDetailsQuestion()
{
    GuiDialog* pane = RosterPane();
    ClientShow(pane, "contact_details_text", true);
    GuiStack* stack = GetDialogStack();
    if (GuiElement* confirm = pane != nullptr ? pane->FindElementById("contact_details_confirm", false) : nullptr) {
        confirm->SetVisible(true);
        confirm->SetTooltipText(ClientGuiText(stack, "xmpp_tt_search_confirm"));
    }
    if (GuiElement* remove = pane != nullptr ? pane->FindElementById("contact_details_delete", false) : nullptr) {
        remove->SetVisible(true);
        remove->SetTooltipText(ClientGuiText(stack, "xmpp_tt_search_cancel"));
    }
}

void StateClient::OnDetailsConfirm()
{
    XmppManager* manager = Manager();
    XmppRosterEntry* entry = Entry(mDetailsEntry);
    if (mDetailsStep == 0) {
        mDetailsStep = 1;
        ShowDetailsQuestion();
        return;
    }
    if (mDetailsStep == 1) {
        if (entry != nullptr && manager != nullptr && entry->subscription == XmppRosterEntry::ASKS_FRIENDSHIP)
            manager->SendApprove(entry->id);
        CloseContactDetails();
        return;
    }
    if (entry != nullptr && manager != nullptr) {
        const std::wstring id = entry->id;
        switch (entry->subscription) {
        case XmppRosterEntry::ASKS_FRIENDSHIP:
            manager->SendDecline(id);
            break;
        case XmppRosterEntry::FRIENDSHIP_REQUESTED:
            manager->SendCancel(id);
            break;
        case XmppRosterEntry::DECLINED:
        case XmppRosterEntry::REMOVED:
        case XmppRosterEntry::FRIENDS:
            manager->SendRemove(id);
            break;
        default:
            break;
        }
        if (mShownPane == mDetailsEntry) {
            DeselectChatRow();
            CloseChat();
        }
    }
    CloseContactDetails();
    mRosterDirty = true;
}

void StateClient::OnDetailsDelete()
{
    if (mDetailsStep != 0) {
        // Pressed again: the player cancels.
        if (GuiDialog* pane = RosterPane()) {
            if (GuiElement* confirm = pane->FindElementById("contact_details_confirm", false))
                confirm->SetTooltipText(std::wstring());
            if (GuiElement* remove = pane->FindElementById("contact_details_delete", false))
                remove->SetTooltipText(std::wstring());
        }
        ShowContactDetails(mDetailsEntry);
        return;
    }
    mDetailsStep = 2;
    ShowDetailsQuestion();
}

// ---- Chat

void StateClient::OpenChat(int32_t index)
{
    XmppRosterEntry* entry = Entry(index);
    XmppManager* manager = Manager();
    if (entry == nullptr || manager == nullptr)
        return;
    entry->chatOpen = 1;
    if (mShownPane < 0 && mShownPane != PANE_NONE)
        CloseShownPane();
    if (mShownPane >= 0 && mShownPane != index) {
        if (XmppRosterEntry* other = Entry(mShownPane))
            other->chatOpen = 0;
        mShownPane = index;
        manager->SortRoster(false);
        // Sorting may have moved the entry: the notices kept the index right.
        index = mShownPane;
        entry = Entry(index);
        if (entry == nullptr)
            return;
    }
    mShownPane = index;
    GuiDialog* chat = FindDialog(kChatPane);
    if (chat == nullptr)
        chat = OpenDialog(kChatPane, 0, -1, false, true);
    if (chat == nullptr) {
        LogError("Xmpp::StateClient::OpenChat: failed");
        return;
    }
    if (mMessages == nullptr)
        mMessages = ClientElement<GuiText>(chat, "messages");
    if (auto* title = ClientElement<GuiText>(chat, "title"))
        title->SetPlainText(entry->name, false);
    if (!mChatImage)
        mChatImage = CreateMeshCopy(chat, "contact_img");
    // A contact without a picture shows none: its cell has no place yet.
    ClientShow(chat, "contact_img", entry->picture.cellIndex >= 0);
    if (entry->picture.cellIndex >= 0)
        UpdateXmppImg(entry->picture, mChatImage.Get(), manager->GetUserImgTexture());
    const bool friends = entry->subscription == XmppRosterEntry::FRIENDS;
    if (auto* input = ClientElement<GuiButton>(chat, "input")) {
        input->SetText(entry->inputText, false);
        input->SetDisabled(!friends);
    }
    chat->SetButtonDisabled("send", entry->inputText.empty());
    auto* slider = ClientElement<GuiSlider>(chat, "slider");
    if (mMessages != nullptr) {
        mMessages->Clear();
        mMessages->SetFirstLine(0);
        if (!friends) {
            std::wstring text;
            const uint32_t lines = mMessages->GetMaxLines();
            if (lines >= 6)
                for (uint32_t i = 0; i < std::max<uint32_t>(lines / 2 - 2, 1); ++i)
                    text += L"<br/>";
            text += ClientGuiText(GetDialogStack(), "xmpp_chat_no_friend");
            mMessages->SetText(text, kReceivedColor, false);
            ClientShow(chat, "scroll_up", false);
            ClientShow(chat, "scroll_down", false);
            ClientShowElement(slider, false);
        } else {
            for (size_t i = 0; i < entry->chatLines.size(); ++i) {
                const ChatStringPair& line = entry->chatLines[i];
                std::wstring text;
                if (i > 0)
                    text = line.received == entry->chatLines[i - 1].received ? L"<br/>" : L"<br/><br/>";
                text += L"<b>" + line.time + L"</b>   ";
                const ColorRGBA& color = line.received != 0 ? kReceivedColor : kOwnLineColor;
                mMessages->ParseMarkup(text, color);
                // What was written is shown as written.
                mMessages->AddPlainText(line.text, color);
            }
            mMessages->BuildMeshes();
            const uint32_t lines = mMessages->GetLineCount();
            const uint32_t shown = mMessages->GetMaxLines();
            const bool fits = shown == 0 || lines <= shown;
            const uint32_t last = fits ? 0 : lines - shown;
            if (!fits) {
                mMessages->SetFirstLine(last);
                chat->SetButtonDisabled("scroll_up", false);
                chat->SetButtonDisabled("scroll_down", true);
            }
            ClientShow(chat, "scroll_up", !fits);
            ClientShow(chat, "scroll_down", !fits);
            if (slider != nullptr) {
                slider->SetMin(0.0f);
                slider->SetMax(static_cast<float>(last));
                slider->SetValue(static_cast<float>(last), false);
                slider->SetVisible(!fits);
            }
        }
    }
    if (manager->HasUnread()) {
        entry->unread = 0;
        int32_t row = index - mRosterOffset;
        std::vector<XmppRosterEntry>* roster = Roster();
        for (int32_t i = 0; i < index; ++i)
            if ((*roster)[static_cast<size_t>(i)].selected != 0)
                row -= 2;
        if (row >= 0 && row < static_cast<int32_t>(mRows.size()))
            mRows[static_cast<size_t>(row)].iconNewMessage->SetVisible(false);
        bool more = false;
        for (const XmppRosterEntry& other : *roster)
            more = more || other.unread != 0;
        ClientShow(RosterPane(), "newmsg", more);
        manager->SetUnread(more);
    }
}

void StateClient::OpenChatById(const std::wstring& id)
{
    XmppManager* manager = Manager();
    std::vector<XmppRosterEntry>* roster = Roster();
    if (manager == nullptr || roster == nullptr || manager->GetLoginState() != XmppManager::LOGIN_PAIRED)
        return;
    for (size_t i = 0; i < roster->size(); ++i) {
        if ((*roster)[i].id != id)
            continue;
        RefreshRoster();
        OpenChat(static_cast<int32_t>(i));
        DeselectChatRow();
        mRosterDirty = true;
        return;
    }
}

void StateClient::CloseChat()
{
    CloseDialogByName(kChatPane, -1);
    mMessages = nullptr;
    mChatImage = Ptr<LMesh>();
    if (mShownPane >= 0) {
        if (XmppRosterEntry* entry = Entry(mShownPane))
            entry->chatOpen = 0;
        mShownPane = PANE_NONE;
    }
    if (XmppManager* manager = Manager())
        manager->SortRoster(false);
}

void StateClient::ScrollChat(int32_t lines)
{
    GuiDialog* chat = FindDialog(kChatPane);
    if (chat == nullptr || mMessages == nullptr)
        return;
    const int32_t total = static_cast<int32_t>(mMessages->GetLineCount());
    const int32_t shown = static_cast<int32_t>(mMessages->GetMaxLines());
    const int32_t last = std::max(total - shown, 0);
    const int32_t first = std::clamp(static_cast<int32_t>(mMessages->GetFirstLine()) + lines, 0, last);
    mMessages->SetFirstLine(static_cast<uint32_t>(first));
    if (lines < 0) {
        if (first == 0) {
            chat->SetButtonDisabled("scroll_up", true);
            chat->FocusButtonById("scroll_down");
        }
        chat->SetButtonDisabled("scroll_down", false);
    } else {
        if (first == last) {
            chat->SetButtonDisabled("scroll_down", true);
            chat->FocusButtonById("scroll_up");
        }
        chat->SetButtonDisabled("scroll_up", false);
    }
    if (auto* slider = ClientElement<GuiSlider>(chat, "slider"))
        slider->SetValue(static_cast<float>(first), false);
}

void StateClient::OnChatElementAction(GuiElement* element)
{
    GuiDialog* chat = FindDialog(kChatPane);
    const String& id = element->GetId();
    XmppRosterEntry* entry = Entry(mShownPane);
    if (id == "input") {
        auto* input = dynamic_cast<GuiText*>(element);
        const std::wstring text = input != nullptr ? input->GetText() : std::wstring();
        ClientDisable(chat, "send", text.empty());
        if (entry != nullptr)
            entry->inputText = text;
    } else if (id == "send") {
        auto* input = ClientElement<GuiText>(chat, "input");
        XmppManager* manager = Manager();
        if (input == nullptr || input->GetText().empty() || entry == nullptr || manager == nullptr)
            return;
        const std::wstring text = input->GetText();
        manager->SendChatMessage(entry->id, text);
        entry->chatLines.push_back(ChatStringPair{0, XmppManager::GetTimeText(), text});
        if (entry->chatLines.size() > XmppManager::kMaxChatLines)
            entry->chatLines.erase(entry->chatLines.begin(),
                                   entry->chatLines.end() - static_cast<std::ptrdiff_t>(XmppManager::kKeptChatLines));
        input->SetText(std::wstring(), false);
        entry->inputText.clear();
        OpenChat(mShownPane);
    } else if (id == "scroll_up") {
        ScrollChat(-static_cast<int32_t>(kScrollLines));
    } else if (id == "scroll_down") {
        ScrollChat(static_cast<int32_t>(kScrollLines));
    } else if (id == "slider" && mMessages != nullptr) {
        auto* slider = dynamic_cast<GuiSlider*>(element);
        if (slider == nullptr)
            return;
        mMessages->SetFirstLine(static_cast<uint32_t>(std::max(slider->GetValue(), 0.0f)));
        ClientDisable(chat, "scroll_up", slider->GetValue() == slider->GetMin());
        ClientDisable(chat, "scroll_down", slider->GetValue() == slider->GetMax());
    }
}

// ---- Panes

void StateClient::CloseShownPane()
{
    switch (mShownPane) {
    case PANE_GROUPRACE:
        ShowGroupRacePane(false);
        break;
    case PANE_SEARCH:
        ShowSearchPane(false);
        break;
    case PANE_PREFERENCES:
        ShowPrefPane(false);
        break;
    case PANE_HELP:
        ShowHelpPane(false);
        break;
    default:
        DeselectChatRow();
        CloseChat();
        break;
    }
}

void StateClient::ClosePane(int32_t pane)
{
    if (mShownPane != pane && mShownPane != PANE_NONE)
        CloseShownPane();
}

void StateClient::CloseFurtherPane(int32_t pane, const char* dialogId, const char* toggleId)
{
    CloseDialogByName(dialogId, -1);
    if (mShownPane == pane) {
        mShownPane = PANE_NONE;
        DeselectChatRow();
        mRosterDirty = true;
    }
    if (GuiDialog* roster = RosterPane())
        roster->SetButtonSelected(toggleId, false);
}

void StateClient::ShowHelpPane(bool open)
{
    if (!open) {
        CloseFurtherPane(PANE_HELP, kHelpPane, "toggle_help");
        return;
    }
    ClosePane(PANE_HELP);
    mShownPane = PANE_HELP;
    OpenDialog(kHelpPane, 0, -1, false, true);
}

void StateClient::OnGuiEvent(GuiElement* element)
{
    XmppMode* mode = GetMode();
    XmppManager* manager = Manager();
    const String& id = element->GetId();
    GuiDialog* dialog = ClientDialogOf(element);
    const String dialogId = dialog != nullptr ? dialog->GetId() : String();
    GuiDialog* pane = RosterPane();
    const int32_t rows = static_cast<int32_t>(mRows.size());

    if (id == "close_pane") {
        CloseShownPane();
        return;
    }
    if (dialogId == kPrefPane) {
        OnPrefElementAction(element);
        return;
    }
    if (dialogId == kSearchPane) {
        OnSearchElementAction(element);
        return;
    }
    if (dialogId == kChatPane) {
        OnChatElementAction(element);
        return;
    }
    if (dialogId == kGroupRacePane) {
        OnGroupRaceElementAction(element);
        return;
    }
    if (id == "toggle_client" && mode != nullptr) {
        mode->ShowButton();
        return;
    }
    if (id == "toggle_search" || id == "toggle_preferences" || id == "toggle_help" || id == "toggle_grouprace") {
        const int32_t wanted = id == "toggle_search"        ? PANE_SEARCH
                               : id == "toggle_preferences" ? PANE_PREFERENCES
                               : id == "toggle_help"        ? PANE_HELP
                                                            : PANE_GROUPRACE;
        const bool open = mShownPane != wanted;
        if (wanted == PANE_SEARCH)
            ShowSearchPane(open);
        else if (wanted == PANE_PREFERENCES)
            ShowPrefPane(open);
        else if (wanted == PANE_HELP)
            ShowHelpPane(open);
        else
            ShowGroupRacePane(open);
        if (manager != nullptr)
            manager->SortRoster(false);
        return;
    }
    if (id == "scroll_up" || id == "scroll_down" || id == "slider") {
        CloseContactDetails();
        MarkRosterDirty();
        if (id == "scroll_up")
            --mRosterOffset;
        else if (id == "scroll_down")
            ++mRosterOffset;
        else if (auto* slider = dynamic_cast<GuiSlider*>(element))
            mRosterOffset = static_cast<int32_t>(slider->GetValue());
        return;
    }
    if (id == "contact_details_confirm") {
        OnDetailsConfirm();
        return;
    }
    if (id == "contact_details_delete") {
        OnDetailsDelete();
        return;
    }
    if ((id == "own_contact_online" || id == "own_contact_away") && manager != nullptr) {
        // The button shows the player's presence; pressed, it switches to the other one.
        XmppRosterEntry& own = manager->GetOwnEntry();
        own.presence = id == "own_contact_away" ? 1 : 2;
        manager->SendPresence(own.presence, own.statusText);
        UpdateOwnContact(true);
        return;
    }
    if (id == "toggle_offline_shown" || id == "toggle_offline_hidden") {
        mHideOffline = id == "toggle_offline_shown";
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        if (auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr)
            profile->SetShowOfflineUsers(!mHideOffline);
        MarkRosterDirty();
        ApplyOfflineToggles();
        if (mHideOffline) {
            XmppRosterEntry* chat = Entry(mShownPane);
            if (chat != nullptr && chat->presence == 0) {
                DeselectChatRow();
                CloseChat();
            }
            XmppRosterEntry* details = Entry(mDetailsEntry);
            if (details != nullptr && details->presence == 0)
                CloseContactDetails();
        }
        if (GuiDialog* pref = FindDialog(kPrefPane))
            pref->SetButtonSelected("show_offline", !mHideOffline);
        return;
    }
    for (int32_t r = 0; r < rows; ++r) {
        Row& row = mRows[static_cast<size_t>(r)];
        if (element == row.button) {
            const int32_t e = EntryOfRow(r);
            if (row.button->IsSelected()) {
                OpenChat(e);
            } else {
                CloseChat();
                if (manager != nullptr)
                    manager->SortRoster(false);
            }
            return;
        }
        if (element == row.detailsOpen || element == row.detailsClose) {
            const int32_t e = EntryOfRow(r);
            XmppRosterEntry* entry = Entry(e);
            if (entry != nullptr && entry->selected != 0) {
                entry->selected = 0;
                mDetailsEntry = kNoEntry;
            } else if (entry != nullptr) {
                if (XmppRosterEntry* previous = Entry(mDetailsEntry))
                    previous->selected = 0;
                mDetailsEntry = e;
                entry->selected = 1;
                DeselectChatRow();
                // The entry and the two rows of its panel come into view.
                if (e - mRosterOffset - rows + 3 > 0)
                    mRosterOffset = e - rows + 3;
            }
            mRosterDirty = true;
            return;
        }
    }
    if (id == "gameicon_left" || id == "gameicon_right") {
        mDetailsIconOffset += id == "gameicon_left" ? -1 : 1;
        ShowContactDetails(mDetailsEntry);
        return;
    }
    if (ClientIdBegins(id, "gameicon") && dialog == pane) {
        OnDetailsIconHover();
        return;
    }
    if (ClientIdBegins(id, "activegame") && dialog == pane) {
        const std::string text = id.GetText();
        const size_t prefix = 10;
        int32_t row = text.size() > prefix && text.size() <= prefix + 6 ? 0 : -1;
        for (size_t i = prefix; row >= 0 && i < text.size(); ++i)
            row = text[i] >= '0' && text[i] <= '9' ? row * 10 + (text[i] - '0') : -1;
        if (row >= 0)
            OnActiveGameHover(row);
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- Manager notices

void StateClient::OnRosterReset()
{
    mRosterOffset = 0;
    mDetailsIconOffset = 0;
    mShownPane = PANE_NONE;
    mDetailsEntry = kNoEntry;
    mRosterLinked = false;
    mRosterDirty = false;
    mSearchPlatform = 0;
}

void StateClient::OnRowsSwapped(size_t a, size_t b)
{
    const auto ia = static_cast<int32_t>(a);
    const auto ib = static_cast<int32_t>(b);
    if (mShownPane == ia)
        mShownPane = ib;
    else if (mShownPane == ib)
        mShownPane = ia;
    CloseContactDetails();
}

void StateClient::OnEntryRemoved(size_t index)
{
    const auto removed = static_cast<int32_t>(index);
    auto shift = [removed](int32_t& value, int32_t none) {
        if (value < 0)
            return;
        if (value == removed)
            value = none;
        else if (value > removed)
            --value;
    };
    shift(mShownPane, PANE_NONE);
    shift(mDetailsEntry, kNoEntry);
}

// ---- Texts

std::wstring StateClient::ShortcutText(const std::vector<XmppMode::KeyRecord>& keys)
{
    if (keys.empty())
        return L"---";
    System* system = GetSystem();
    std::wstring text;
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
    DateTime end;
    end.SetTime(record.start.GetSeconds() + record.durationSeconds);
    wchar_t text[64];
    std::swprintf(text, sizeof text / sizeof text[0], L"%02i.%02i. %02i:%02i - %02i:%02i", record.start.GetDay(),
                  record.start.GetMonth(), record.start.GetHour(), record.start.GetMinute(), end.GetHour(),
                  end.GetMinute());
    return text;
}

} // namespace Xmpp
} // namespace Ro3
