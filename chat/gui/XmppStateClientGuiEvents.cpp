/*
 * Routes the gui events of the chat client to the code that handles them, and keeps to one pane
 * shown at a time. Opening a pane first closes the shown one through ClosePane and then enters
 * itself in mShownPane; closing goes through CloseFurtherPane, or through CloseChat for a
 * conversation. OnGuiEvent hands events from the open panes to their own handlers first and treats
 * the rest as the roster's. Many roster changes are not drawn at once: the handler changes the
 * state and marks the roster dirty.
 */
#include "chat/gui/XmppStateClient.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppClientGui.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "profile/store/Profile.h"

#include <cwchar>
#include <string>

namespace Ro3 {
namespace Xmpp {

// ---- Panes

void StateClient::CloseShownPane()
{
    // The default covers an open chat as well as PANE_NONE, where CloseChat finds nothing to reset
    // in mShownPane.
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

// Makes room for the given pane: whatever else is shown is closed, the given one is left open.
// Callers must do this before they set mShownPane, which tells what to close.
void StateClient::ClosePane(int32_t pane)
{
    if (mShownPane != pane && mShownPane != PANE_NONE)
        CloseShownPane();
}

// The shown state is reset only when this pane is the shown one, so closing it cannot wipe out the
// state of another pane. The toggle is released either way.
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

// The order of the tests matters. The chat, search and group race panes use ids such as scroll_up
// that the roster has too, so the dialog is checked before the roster's own ids.
void StateClient::OnGuiEvent(GuiElement* element)
{
    XmppMode* mode = GetMode();
    XmppManager* manager = Manager();
    const String& id = element->GetId();
    GuiDialog* dialog = ClientGui::DialogOf(element);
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
        // In this code 1 is online, 2 is away and 0 is offline, so pressing the away button sets
        // 1.
        own.presence = id == "own_contact_away" ? 1 : 2;
        manager->SendPresence(own.presence, own.statusText);
        UpdateOwnContact(true);
        return;
    }
    if (id == "toggle_offline_shown" || id == "toggle_offline_hidden") {
        // The id names the state before the press: toggle_offline_shown is pressed while offline
        // contacts are shown, and hides them. The profile stores the opposite flag.
        mHideOffline = id == "toggle_offline_shown";
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        if (auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr)
            profile->SetShowOfflineUsers(!mHideOffline);
        MarkRosterDirty();
        ApplyOfflineToggles();
        // An open chat or details panel of an offline contact is closed too. The details entry is
        // looked up after CloseChat, which sorts the roster and could move entries under a pointer
        // taken earlier.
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
            // The entry's flag decides, not which of the two elements was pressed. Only one panel
            // is open at a time, so the previous entry loses its mark before the new one gets it.
            if (entry != nullptr && entry->selected != 0) {
                entry->selected = 0;
                mDetailsEntry = kNoEntry;
            } else if (entry != nullptr) {
                if (XmppRosterEntry* previous = Entry(mDetailsEntry))
                    previous->selected = 0;
                // With 10 rows, offset 0 and entry 8, 8 - 0 - 10 + 3 is 1, so the offset becomes
                // 1: the entry moves to row 7 and its panel takes rows 8 and 9.
                mDetailsEntry = e;
                entry->selected = 1;
                DeselectChatRow();
                // The entry and the two rows of its panel come into view.
                if (e - mRosterOffset - rows + 3 > 0)
                    mRosterOffset = e - rows + 3;
                mFocusDetails = true;
            }
            mRosterDirty = true;
            return;
        }
    }
    // These two ids also begin with gameicon and must be tested before the prefix test for
    // hovering.
    if (id == "gameicon_left" || id == "gameicon_right") {
        mDetailsIconOffset += id == "gameicon_left" ? -1 : 1;
        ShowContactDetails(mDetailsEntry);
        return;
    }
    if (ClientGui::IdBegins(id, "gameicon") && dialog == pane) {
        OnDetailsIconHover();
        return;
    }
    if (ClientGui::IdBegins(id, "activegame") && dialog == pane) {
        const std::string text = id.GetText();
        // The prefix has 10 letters, and one to six digits may follow, which cannot overflow the
        // int. activegame12 gives 1, then 1 * 10 + 2 = 12; a character that is no digit ends the
        // loop with -1.
        const size_t prefix = 10;
        int32_t row = text.size() > prefix && text.size() <= prefix + 6 ? 0 : -1;
        for (size_t i = prefix; row >= 0 && i < text.size(); ++i)
            row = text[i] >= '0' && text[i] <= '9' ? row * 10 + (text[i] - '0') : -1;
        if (row >= 0)
            OnActiveGameHover(row);
    }
    // An active game hover has not returned above, so it reaches the base class as well.
    ModeStateBase::OnGuiEvent(element);
}

} // namespace Xmpp
} // namespace Ro3
