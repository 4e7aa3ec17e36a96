/*
 * Draws the contact list into a fixed set of rows and runs the details panel that opens over two
 * of them. A change sets mRosterDirty, and the next RefreshRoster goes over all rows in one pass,
 * finding each row's entry from mRosterOffset and the space an open panel takes. mDetailsEntry,
 * and mShownPane while a chat is open, are roster indexes, so the notices at the end correct them
 * when entries move or go. The panel's two buttons share mDetailsStep: a first press asks a
 * question, a second one answers it.
 */
#include "chat/gui/XmppStateClient.h"

#include "app/system/System.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppClientGui.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiRadio.h"
#include "gui/widgets/GuiSlider.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace Ro3 {
namespace Xmpp {

namespace {

// Light on the dark backing the chat's panes lie on.
const ColorRGBA kOnlineColor(1.0f, 1.0f, 1.0f, 1.0f);
// Taken for every presence other than 1, not just for 0.
const ColorRGBA kOfflineColor(0.62f, 0.66f, 0.74f, 1.0f);

} // namespace

// ---- Roster

void StateClient::MarkRosterDirty()
{
    // The row is worked out from mShownPane and mRosterOffset as they stand at this call, so
    // changing either one first would test a different row. RefreshRoster selects the chat's row
    // again.
    DeselectChatRow();
    mRosterDirty = true;
}

// Counts the entries the roster may show. RefreshRoster takes the roster's first entries, up to
// this count, as the visible ones, so it relies on the hidden ones standing at the end.
int32_t StateClient::VisibleCount() const
{
    std::vector<XmppRosterEntry>* roster = Roster();
    if (roster == nullptr)
        return 0;
    int32_t hidden = 0;
    for (const XmppRosterEntry& entry : *roster) {
        // An unread message or an open chat keeps an entry visible, even an offline one or one
        // without friendship.
        if (entry.unread != 0 || entry.chatOpen != 0)
            continue;
        // Hiding offline contacts touches friends only; open, declined or removed requests stay
        // listed so that they can be answered or cleared.
        if (entry.subscription == XmppRosterEntry::NO_FRIENDSHIP ||
            (mHideOffline && entry.presence == 0 && entry.subscription == XmppRosterEntry::FRIENDS))
            ++hidden;
    }
    return static_cast<int32_t>(roster->size()) - hidden;
}

// Turns a row on screen into a roster index. Rows after the open panel stand two further down than
// their entries: with offset 0 and details on entry 3, row 3 gives 3 and row 6 gives 4. Rows 4 and
// 5 lie under the panel, and their results mean nothing.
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
    // The open panel counts as two more rows. With 10 rows, 14 visible contacts and a panel,
    // beyond is 6, and at offset 6 the last row shows entry 13, the last contact.
    const int32_t extra = mDetailsEntry != kNoEntry ? 2 : 0;
    const int32_t rows = static_cast<int32_t>(mRows.size());
    const int32_t beyond = visible + extra - rows;
    mRosterOffset = std::clamp(mRosterOffset, 0, std::max(beyond, 0));
    if (mDetailsEntry == kNoEntry && visible <= rows)
        mRosterOffset = 0;

    // Room for a panel is counted even while none is open, so opening one does not make the scroll
    // bar appear. With 10 rows it shows from 9 contacts on, though the slider stays disabled until
    // something lies beyond the rows.
    const bool scrolling = rows < visible + 2;
    ClientGui::Show(pane, "scroll_up", scrolling);
    ClientGui::Show(pane, "scroll_down", scrolling);
    // The slider's groove goes with it: alone it is an empty bar.
    ClientGui::Show(pane, "slider_track", scrolling);
    ClientGui::Disable(pane, "scroll_up", visible == 0);
    ClientGui::Disable(pane, "scroll_down", visible == 0);
    if (auto* slider = ClientGui::Element<GuiSlider>(pane, "slider")) {
        slider->SetVisible(scrolling);
        slider->SetDisabled(beyond <= 0);
        slider->SetMin(0.0f);
        // At least 1, so the slider's range is never empty or negative when everything fits.
        slider->SetMax(static_cast<float>(std::max(beyond, 1)));
        slider->SetValue(static_cast<float>(mRosterOffset), false);
    }
    // Hidden first and shown again only when the loop below reaches its contact's row, so a panel
    // whose contact is scrolled out of view stays hidden.
    ClientGui::ShowElement(mDetailsPanel, false);

    // An arriving message opens its chat when the client shows nothing else.
    if (mShownPane == PANE_NONE || mShownPane >= 0) {
        int32_t toOpen = -1;
        // The first entry marked chatOpen wins. Only without one does the search for unread
        // messages run, and that has no break, so the last unread entry wins there.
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

    // With no panel, -10 puts the two covered rows at -9 and -8, which no row index matches.
    const int32_t detailsRow = mDetailsEntry != kNoEntry ? mDetailsEntry - mRosterOffset : -10;
    for (int32_t r = 0; r < rows; ++r) {
        Row& row = mRows[static_cast<size_t>(r)];
        const bool underPanel = r == detailsRow + 1 || r == detailsRow + 2;
        if (r >= visible + extra || underPanel) {
            ClientGui::ShowElement(row.group, false);
            continue;
        }
        // The plain sum is enough here, because EntryOfRow shifts only the rows after the
        // contact's own.
        int32_t e = mRosterOffset + r;
        if (e == mDetailsEntry && mDetailsPanel != nullptr) {
            mDetailsPanel->SetVisible(true);
            PlaceDetailsPanel(r);
            ShowContactDetails(e);
        }
        e = EntryOfRow(r);
        if (e < 0 || static_cast<size_t>(e) >= roster->size()) {
            ClientGui::ShowElement(row.group, false);
            continue;
        }
        ClientGui::ShowElement(row.group, true);
        XmppRosterEntry& entry = (*roster)[static_cast<size_t>(e)];
        if (auto* name = ClientGui::Element<GuiText>(pane, ClientGui::RowId("contact_displayname", r)))
            name->SetPlainText(FitText(name, entry.name), entry.presence == 1 ? kOnlineColor : kOfflineColor, false);
        // Follows the chat to the row its contact stands in now; MarkRosterDirty has released the
        // row it had before.
        if (entry.chatOpen != 0 && !row.button->IsSelected())
            row.button->SetSelected(true);
        row.iconNewMessage->SetVisible(entry.unread != 0 && entry.subscription == XmppRosterEntry::FRIENDS);
        row.iconAsked->SetVisible(entry.subscription == XmppRosterEntry::FRIENDSHIP_REQUESTED);
        row.iconState->SetVisible(entry.subscription == XmppRosterEntry::ASKS_FRIENDSHIP ||
                                  entry.subscription == XmppRosterEntry::DECLINED ||
                                  entry.subscription == XmppRosterEntry::REMOVED);
        row.detailsOpen->SetVisible(e != mDetailsEntry);
        row.detailsClose->SetVisible(e == mDetailsEntry);
        // Rows are reused for other contacts as the list scrolls. Both calls compare with what the
        // row showed last and put a picture on again only if that or its pixels changed.
        UpdateRowPicture(r, entry);
        UpdateRowActiveGame(r, entry);
        // The scroll buttons were enabled above for any list that is not empty; the one pointing
        // past an end is switched off once that end's contact has a row, and the focus goes to the
        // other.
        if (e == 0 && pane != nullptr) {
            pane->SetButtonDisabled("scroll_up", true);
            pane->FocusButtonById("scroll_down");
        }
        if (e == visible - 1 && pane != nullptr) {
            pane->SetButtonDisabled("scroll_down", true);
            pane->FocusButtonById("scroll_up");
        }
    }
    // A panel just opened takes the keys: Return answers at once.
    if (mFocusDetails && pane != nullptr && mDetailsEntry != kNoEntry) {
        GuiElement* confirm = pane->FindElementById("contact_details_confirm", false);
        // ShowContactDetails leaves the confirm button visible only for a contact who asks for
        // friendship; for the others the focus goes to the delete button.
        pane->FocusButtonById(confirm != nullptr && confirm->IsVisible() ? "contact_details_confirm"
                                                                          : "contact_details_delete");
    }
    // The request lasts for one refresh, even if no panel was there to take it, so later refreshes
    // do not pull the focus back to the panel.
    mFocusDetails = false;
    XmppManager* manager = Manager();
    ClientGui::Show(pane, "newmsg", manager != nullptr && manager->HasUnread());
    if (GuiDialog* chat = mShownPane >= 0 ? FindDialog(kChatPane) : nullptr)
        chat->FocusButtonById("input");
    else if (GuiDialog* search = mShownPane == PANE_SEARCH ? FindDialog(kSearchPane) : nullptr)
        search->FocusButtonById("search_input");
}

// Needs mDetailsPanel to be set, which RefreshRoster tests before the call. A row outside mRows
// leaves the panel where it is.
void StateClient::PlaceDetailsPanel(int32_t row)
{
    // The panel lies over the two rows below its contact's, which the roster
    // hides: its top where the first of them stands (below the contact's row
    // when that is the last).
    const size_t rows = mRows.size();
    const size_t r = static_cast<size_t>(row);
    GuiElement* below = r + 1 < rows ? mRows[r + 1].group : nullptr;
    GuiElement* own = r < rows ? mRows[r].group : nullptr;
    if (own == nullptr)
        return;
    float x = 0.0f;
    float top = 0.0f;
    if (below != nullptr) {
        below->GetAbsolutePosition(x, top);
    } else {
        own->GetAbsolutePosition(x, top);
        top += own->GetHeight();
    }
    float panelX = 0.0f;
    float panelY = 0.0f;
    mDetailsPanel->GetAbsolutePosition(panelX, panelY);
    // SetY places the panel at an offset from its template's place, which
    // the layout does not tell: an offset of 0 shows it.
    const float wanted = mDetailsPanel->GetY() + (top - panelY);
    // The wanted place has to be read before this reset moves the panel. If GetY gives 100 and the
    // panel must go down by 50, wanted is 150; if the reset then gives 40, the offset to set is
    // 110.
    mDetailsPanel->SetY(0.0f);
    mDetailsPanel->SetY(wanted - mDetailsPanel->GetY());
}

void StateClient::UpdateOwnContact(bool force)
{
    XmppManager* manager = Manager();
    if (manager == nullptr)
        return;
    // Comes before the early return because the picture has a written flag of its own and can
    // change while name and status do not.
    UpdateOwnPicture();
    // TakeOwnEntryChanged stands on the left of the test, so it is called even when force is set.
    if (!manager->TakeOwnEntryChanged() && !force)
        return;
    const XmppRosterEntry& own = manager->GetOwnEntry();
    GuiDialog* pane = RosterPane();
    if (auto* status = ClientGui::Element<GuiText>(pane, "own_contact_status"))
        status->SetPlainText(own.statusText, false);
    if (auto* name = ClientGui::Element<GuiText>(pane, "own_contact_displayname"))
        name->SetPlainText(FitText(name, own.name), false);
    ClientGui::Show(pane, "own_contact_online", own.presence == 1);
    ClientGui::Show(pane, "own_contact_away", own.presence != 1);
    if (GuiDialog* pref = FindDialog(kPrefPane)) {
        if (auto* input = ClientGui::Element<GuiText>(pref, "status_input"))
            input->SetText(own.statusText, false);
        // The field has just been given the stored status, replacing anything typed there, so
        // there is nothing to confirm yet.
        pref->SetButtonDisabled("status_abort", own.statusText.empty());
        pref->SetButtonDisabled("status_confirm", true);
    }
}

std::wstring StateClient::FitText(GuiText* element, const std::wstring& text)
{
    // An element with the ellipsis shortens its text itself when it lays it
    // out, to the room its column gives it then: shortening here as well
    // would cut the name twice.
    if (element == nullptr || element->GetEllipsis())
        return text;
    return element->ShortenToLine(text);
}

// ---- Details

void StateClient::ShowContactDetails(int32_t entryIndex)
{
    XmppRosterEntry* entry = Entry(entryIndex);
    GuiDialog* pane = RosterPane();
    if (entry == nullptr || pane == nullptr)
        return;
    if (auto* status = ClientGui::Element<GuiText>(pane, "contact_details_status"))
        status->SetPlainText(entry->statusText, false);
    // Confirm is offered only where a request can be accepted. The delete button serves declining,
    // cancelling and removing alike; OnDetailsConfirm picks which by the same subscription.
    switch (entry->subscription) {
    case XmppRosterEntry::ASKS_FRIENDSHIP:
        ClientGui::Show(pane, "contact_details_confirm", true);
        ClientGui::Show(pane, "contact_details_delete", true);
        break;
    case XmppRosterEntry::FRIENDSHIP_REQUESTED:
    case XmppRosterEntry::DECLINED:
    case XmppRosterEntry::REMOVED:
    case XmppRosterEntry::FRIENDS:
        ClientGui::Show(pane, "contact_details_confirm", false);
        ClientGui::Show(pane, "contact_details_delete", true);
        break;
    case XmppRosterEntry::NO_FRIENDSHIP:
        ClientGui::Show(pane, "contact_details_confirm", false);
        ClientGui::Show(pane, "contact_details_delete", false);
        break;
    default:
        break;
    }
    ClientGui::Show(pane, "contact_details_text", false);
    ClientGui::Show(pane, "contact_details_status", true);
    // Any question still open is dropped here. RefreshRoster also comes this way while the panel
    // is in view, so a refresh takes the panel back to its status line.
    mDetailsStep = 0;
    // ShowDetailsIcons uses the roster pane without testing it and relies on the null check above.
    ShowDetailsIcons(*entry);
}

// Forgets the open contact but does not hide the panel or mark the roster dirty; the panel leaves
// the screen with the next refresh that runs.
void StateClient::CloseContactDetails()
{
    if (mDetailsEntry == kNoEntry)
        return;
    // Must come before mDetailsEntry is reset, as that index is the way to the entry.
    if (XmppRosterEntry* entry = Entry(mDetailsEntry))
        entry->selected = 0;
    mDetailsEntry = kNoEntry;
    mDetailsStep = 0;
    mDetailsIconOffset = 0;
    if (GuiDialog* pane = RosterPane()) {
        // ShowDetailsQuestion gave both buttons yes and no tooltips, which would otherwise still
        // be there for the next contact.
        if (GuiElement* confirm = pane->FindElementById("contact_details_confirm", false))
            confirm->SetTooltipText(std::wstring());
        if (GuiElement* remove = pane->FindElementById("contact_details_delete", false))
            remove->SetTooltipText(std::wstring());
    }
}

void StateClient::DeselectChatRow()
{
    GuiDialog* pane = RosterPane();
    // Values from 0 up are the roster index of the chat shown; negative ones mean there is no chat
    // row to release.
    if (pane == nullptr || mShownPane < 0)
        return;
    const int32_t r = mShownPane - mRosterOffset;
    if (r >= 0 && r < static_cast<int32_t>(mRows.size()) && mRows[static_cast<size_t>(r)].button->IsSelected())
        mRows[static_cast<size_t>(r)].button->ForceDeselect();
}

void StateClient::ShowDetailsQuestion()
{
    GuiDialog* pane = RosterPane();
    // The question lies where the status was: one line holds one of them.
    ClientGui::Show(pane, "contact_details_status", false);
    ClientGui::Show(pane, "contact_details_text", true);
    GuiStack* stack = GetDialogStack();
    // Both buttons are needed for the answer, whatever the subscription showed before: confirm now
    // means yes and delete means no.
    if (GuiElement* confirm = pane != nullptr ? pane->FindElementById("contact_details_confirm", false) : nullptr) {
        confirm->SetVisible(true);
        confirm->SetTooltipText(ClientGui::Text(stack, "xmpp_tt_search_confirm"));
    }
    if (GuiElement* remove = pane != nullptr ? pane->FindElementById("contact_details_delete", false) : nullptr) {
        remove->SetVisible(true);
        remove->SetTooltipText(ClientGui::Text(stack, "xmpp_tt_search_cancel"));
    }
}

// At step 0 this asks whether to accept. At step 1 it accepts, and at step 2, which
// OnDetailsDelete sets, it carries out the deletion. Both answers close the panel.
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
        // The closed panel gives its rows back at the next refresh.
        mRosterDirty = true;
        return;
    }
    if (entry != nullptr && manager != nullptr) {
        // A copy, so the id holds whatever the manager does to the entry during the call.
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
        // The contact's chat goes with the contact. DeselectChatRow finds the row through
        // mShownPane, so it runs before CloseChat, and both run before CloseContactDetails clears
        // mDetailsEntry.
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
        // Brings back the status line, the buttons that fit the subscription and step 0, with the
        // panel still open.
        ShowContactDetails(mDetailsEntry);
        return;
    }
    mDetailsStep = 2;
    ShowDetailsQuestion();
}

// ---- Manager notices

void StateClient::OnRosterReset()
{
    // Offset, pane and details refer to places in the old roster, so none is carried over. With
    // mRosterDirty cleared, RefreshRoster does nothing until the roster is marked again.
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
    // The open chat follows its contact: shown at 4, a swap of 4 and 0 makes it 0. The else
    // matters, since a second separate test would swap it straight back.
    if (mShownPane == ia)
        mShownPane = ib;
    else if (mShownPane == ib)
        mShownPane = ia;
    // The details panel does not follow a swap; it closes, whichever entries moved.
    CloseContactDetails();
}

void StateClient::OnEntryRemoved(size_t index)
{
    const auto removed = static_cast<int32_t>(index);
    // Keeps an index on its entry after the removal: with entry 2 gone, 5 becomes 4, 1 stays, and
    // 2 itself becomes the given none value. Negative values name no entry and pass unchanged.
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

} // namespace Xmpp
} // namespace Ro3
