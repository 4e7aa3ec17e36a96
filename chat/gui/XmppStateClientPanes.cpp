// The client's further panes: search, preferences and group races, and the
// recording of the chat shortcut.
#include "chat/gui/XmppStateClient.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "chat/XmppManager.h"
#include "chat/gui/XmppClientGui.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiCheckBox.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiSlider.h"
#include "net/records/PrivateTournamentInfo.h"
#include "profile/store/Profile.h"

#include <algorithm>
#include <string>

namespace Ro3 {
namespace Xmpp {

namespace {

// An open dialog with this id means that a shortcut is being recorded; UpdateShortcutRecording
// looks for it and does nothing without it.
const char* const kRecordingDialog = "xmpp_keypress_monolog";

// The number after the prefix; -1 unless only decimal digits follow.
int32_t PaneRowNumber(const String& id, size_t prefixLength)
{
    const std::string text = id.GetText();
    // At least one and at most six digits may follow, so the number stays below 1000000 and cannot
    // overflow. add12 with a prefix length of 3 gives 12, add alone gives -1. The prefix itself is
    // not compared; callers check it with IdBegins.
    if (text.size() <= prefixLength || text.size() > prefixLength + 6)
        return -1;
    int32_t number = 0;
    for (size_t i = prefixLength; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

// Tells a user's name on the chat network from the names of game accounts, by the start of the
// platform key at the same index.
bool IsChatNetworkKey(const String& key) { return ClientGui::IdBegins(key, "0_xmpp"); }

} // namespace

// ---- Search

std::wstring StateClient::SearchResultText(const XmppRosterEntry& entry)
{
    // Puts the chat name in front and a game account in brackets behind it, whatever their order:
    // a game name Kay followed by a chat name Bob gives Bob (Kay). Only the first two pairs are
    // used, and a name without a key is left out.
    std::wstring text;
    const size_t names = std::min<size_t>({entry.userNames.size(), entry.platformKeys.size(), 2});
    for (size_t i = 0; i < names; ++i) {
        if (IsChatNetworkKey(entry.platformKeys[i]))
            text = entry.userNames[i] + text;
        else
            text += L" (" + entry.userNames[i] + L")";
    }
    return text;
}

std::wstring StateClient::SearchResultName(const XmppRosterEntry& entry)
{
    // Unlike the text of the row, this looks through all pairs. The result is empty when there is
    // no name with a key.
    const size_t names = std::min(entry.userNames.size(), entry.platformKeys.size());
    for (size_t k = 0; k < names; ++k)
        if (IsChatNetworkKey(entry.platformKeys[k]))
            return entry.userNames[k];
    // A user found only under a game's account is asked by that name.
    return names > 0 ? entry.userNames[0] : std::wstring();
}

void StateClient::ShowSearchPane(bool open)
{
    // Rows and results start from nothing both on opening and on closing. The row count is filled
    // in again by the forced ResetSearchPane below, which would otherwise return early because
    // there are no results.
    mSearchRows = 0;
    mSearchResults.clear();
    if (!open) {
        CloseFurtherPane(PANE_SEARCH, kSearchPane, "toggle_search");
        return;
    }
    ClosePane(PANE_SEARCH);
    mShownPane = PANE_SEARCH;
    GuiDialog* pane = OpenDialog(kSearchPane, 0, -1, false, true);
    ResetSearchPane(true, true);
    XmppManager* manager = Manager();
    const int32_t platforms = manager != nullptr ? static_cast<int32_t>(manager->GetSearchLabels().size()) : 0;
    // The chosen platform outlasts the pane; it falls back to the first one when the list has
    // become too short for it.
    if (mSearchPlatform >= platforms)
        mSearchPlatform = 0;
    if (pane == nullptr)
        return;
    if (auto* platform = ClientGui::Element<GuiText>(pane, "platform"))
        platform->SetText(platforms > 0 ? manager->GetSearchLabels()[static_cast<size_t>(mSearchPlatform)]
                                        : std::wstring(),
                          false);
    pane->SetButtonDisabled("platform_left", mSearchPlatform == 0);
    pane->SetButtonDisabled("platform_right", platforms < 2 || mSearchPlatform == platforms - 1);
    ClientGui::Show(pane, "scroll_up", false);
    ClientGui::Show(pane, "scroll_down", false);
    ClientGui::Show(pane, "slider", false);
}

// Takes the results off the pane and counts its rows. clearInput also empties the search field;
// force makes the pass over the elements happen even when there are no results, which
// ShowSearchPane needs to learn how many rows the dialog has.
void StateClient::ResetSearchPane(bool clearInput, bool force)
{
    GuiDialog* pane = FindDialog(kSearchPane);
    if (pane == nullptr)
        return;
    if (clearInput) {
        if (auto* input = ClientGui::Element<GuiText>(pane, "input"))
            input->SetText(std::wstring(), false);
        pane->SetButtonDisabled("commit", true);
        pane->SetButtonDisabled("clear", true);
    }
    ClientGui::Show(pane, "caption", false);
    // With no results the row elements are already hidden and the row count still holds.
    if (mSearchResults.empty() && !force)
        return;
    mSearchResults.clear();
    ClientGui::Show(pane, "scroll_up", false);
    ClientGui::Show(pane, "scroll_down", false);
    ClientGui::Show(pane, "slider", false);
    mSearchRows = 0;
    for (GuiElement* element : ClientGui::ElementsWithPrefix(pane, "")) {
        const String& id = element->GetId();
        if (ClientGui::IdBegins(id, "add") || ClientGui::IdBegins(id, "abort") || ClientGui::IdBegins(id, "confirm") ||
            ClientGui::IdBegins(id, "res_text") || ClientGui::IdBegins(id, "gameicon"))
            element->SetVisible(false);
        // Each row has one add button, so counting these gives the number of rows.
        if (ClientGui::IdBegins(id, "add"))
            ++mSearchRows;
    }
}

// Draws the rows afresh from mSearchResults and mSearchOffset. Handlers may change either without
// checking the range, because the offset is put right here before it is used.
void StateClient::UpdateSearchResult()
{
    GuiDialog* pane = FindDialog(kSearchPane);
    if (pane == nullptr) {
        LogError("Xmpp::StateClient::UpdateSearchResult(): failed to get dialog");
        return;
    }
    const int32_t n = static_cast<int32_t>(mSearchResults.size());
    const int32_t rows = mSearchRows;
    if (n == 0) {
        pane->SetButtonDisabled("scroll_up", true);
        pane->SetButtonDisabled("scroll_down", true);
        for (GuiElement* element : ClientGui::ElementsWithPrefix(pane, "")) {
            const String& id = element->GetId();
            if (id == "caption") {
                element->SetVisible(true);
                if (auto* caption = dynamic_cast<GuiText*>(element))
                    caption->SetText(ClientGui::Text(GetDialogStack(), "xmpp_search_no_result"), false);
            } else if (ClientGui::IdBegins(id, "add") || ClientGui::IdBegins(id, "abort") || ClientGui::IdBegins(id, "confirm") ||
                       ClientGui::IdBegins(id, "res_text") || ClientGui::IdBegins(id, "gameicon")) {
                element->SetVisible(false);
            }
        }
        return;
    }
    // With 12 results and 8 rows the largest offset is 4, so one step down from there gives 5 and
    // is set back to 4. When all results fit, the offset is 0.
    if (mSearchOffset < 0 || rows >= n)
        mSearchOffset = 0;
    else if (mSearchOffset > n - rows)
        mSearchOffset = n - rows;
    if (auto* caption = ClientGui::Element<GuiText>(pane, "caption")) {
        caption->SetVisible(true);
        caption->SetText(ClientGui::Text(GetDialogStack(), "xmpp_search_pane_caption"), false);
    }
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t i = mSearchOffset + r;
        const bool hidden = i >= n;
        ClientGui::Show(pane, ClientGui::RowId("res_text", r), !hidden);
        ClientGui::Show(pane, ClientGui::RowId("add", r), !hidden);
        ClientGui::Show(pane, ClientGui::RowId("gameicon", r), !hidden);
        // Each redraw puts a row back to its add button, so a question that was waiting for an
        // answer is withdrawn.
        ClientGui::Show(pane, ClientGui::RowId("confirm", r), false);
        ClientGui::Show(pane, ClientGui::RowId("abort", r), false);
        if (hidden)
            continue;
        const XmppRosterEntry& result = mSearchResults[static_cast<size_t>(i)];
        if (auto* text = ClientGui::Element<GuiText>(pane, ClientGui::RowId("res_text", r)))
            text->SetPlainText(SearchResultText(result), false);
        // The icon names the other platform when there is one.
        String iconKey;
        const size_t names = std::min<size_t>({result.userNames.size(), result.platformKeys.size(), 2});
        for (size_t k = 0; k < names; ++k)
            if (!IsChatNetworkKey(result.platformKeys[k]))
                iconKey = result.platformKeys[k];
        // A user with no game account gets the icon of the first key; without any names the key
        // stays empty.
        if (iconKey.IsEmpty() && names > 0)
            iconKey = result.platformKeys[0];
        if (GuiElement* icon = pane->FindElementById(ClientGui::RowId("gameicon", r), false))
            PutGameIcon(iconKey, CreateMeshCopy(pane, ClientGui::RowId("gameicon", r)).Get(), icon);
    }
    if (rows < n) {
        pane->SetButtonDisabled("scroll_up", mSearchOffset == 0);
        pane->SetButtonDisabled("scroll_down", rows >= n - mSearchOffset);
    }
    ClientGui::Show(pane, "scroll_up", n > rows);
    ClientGui::Show(pane, "scroll_down", n > rows);
    if (auto* slider = ClientGui::Element<GuiSlider>(pane, "slider")) {
        slider->SetMin(0.0f);
        slider->SetMax(static_cast<float>(std::max(n - rows, 0)));
        slider->SetValue(static_cast<float>(mSearchOffset), false);
        slider->SetVisible(n > rows);
    }
}

// Results can arrive after the pane was closed or replaced; they are dropped then. An empty list
// is drawn too, as the notice that nothing was found.
void StateClient::OnSearchResults(const std::vector<XmppRosterEntry>& entries)
{
    if (mShownPane != PANE_SEARCH)
        return;
    mSearchResults = entries;
    mSearchOffset = 0;
    UpdateSearchResult();
}

void StateClient::OnSearchElementAction(GuiElement* element)
{
    GuiDialog* pane = FindDialog(kSearchPane);
    XmppManager* manager = Manager();
    const String& id = element->GetId();
    auto* input = ClientGui::Element<GuiText>(pane, "input");
    if (pane == nullptr || manager == nullptr)
        return;
    const int32_t platforms = static_cast<int32_t>(manager->GetSearchLabels().size());
    if (id == "input") {
        std::wstring text = input != nullptr ? input->GetText() : std::wstring();
        // Text beyond the limit is cut and written back into the field. input cannot be null here:
        // a missing field gave an empty text, which is not over the limit.
        if (text.size() > kSearchInputLength) {
            text.resize(kSearchInputLength);
            input->SetText(text, false);
        }
        pane->SetButtonDisabled("commit", text.size() < kSearchMinLength);
        pane->SetButtonDisabled("clear", text.empty());
    } else if (id == "commit") {
        // The length is tested again, so an event for this button cannot send a search that is too
        // short.
        if (input != nullptr && input->GetText().size() >= kSearchMinLength)
            manager->SendSearch(input->GetText(), mSearchPlatform);
    } else if (id == "clear") {
        ResetSearchPane(true, false);
    } else if (id == "platform_left" || id == "platform_right") {
        // Also keeps the remainder below from dividing by zero.
        if (platforms == 0)
            return;
        // The results belong to the former platform and go; the typed text stays.
        ResetSearchPane(false, false);
        // Going left adds platforms - 1 instead of subtracting 1, so the sum is never negative:
        // with 3 platforms, 1 becomes (1 + 2) % 3 = 0.
        mSearchPlatform = (mSearchPlatform + (id == "platform_left" ? platforms - 1 : 1)) % platforms;
        pane->SetButtonDisabled("platform_left", mSearchPlatform == 0);
        pane->SetButtonDisabled("platform_right", mSearchPlatform == platforms - 1);
        if (auto* platform = ClientGui::Element<GuiText>(pane, "platform"))
            platform->SetText(manager->GetSearchLabels()[static_cast<size_t>(mSearchPlatform)], false);
    } else if (ClientGui::IdBegins(id, "add")) {
        const int32_t r = PaneRowNumber(id, 3);
        // The redraw comes before the index is worked out: it withdraws a question open in another
        // row and can still move the offset, which the index depends on.
        UpdateSearchResult();
        const int32_t i = mSearchOffset + r;
        if (r < 0 || i >= static_cast<int32_t>(mSearchResults.size()))
            return;
        element->SetVisible(false);
        ClientGui::Show(pane, ClientGui::RowId("confirm", r), true);
        ClientGui::Show(pane, ClientGui::RowId("abort", r), true);
        const std::wstring text = ClientGui::Text(GetDialogStack(), "xmpp_search_confirm");
        if (auto* line = ClientGui::Element<GuiText>(pane, ClientGui::RowId("res_text", r)))
            line->SetTextWithPlainValue(text, L"[username]", SearchResultName(mSearchResults[static_cast<size_t>(i)]));
    } else if (ClientGui::IdBegins(id, "confirm")) {
        const int32_t i = mSearchOffset + PaneRowNumber(id, 7);
        if (PaneRowNumber(id, 7) < 0 || i >= static_cast<int32_t>(mSearchResults.size()))
            return;
        // Both are copies because the entry is about to be erased, and remove_if must not compare
        // with the id of an element it is moving. All results with this id go, duplicates
        // included.
        const std::wstring requested = mSearchResults[static_cast<size_t>(i)].id;
        const std::wstring name = SearchResultName(mSearchResults[static_cast<size_t>(i)]);
        manager->SendAdd(requested);
        mSearchResults.erase(std::remove_if(mSearchResults.begin(), mSearchResults.end(),
                                            [&](const XmppRosterEntry& e) { return e.id == requested; }),
                             mSearchResults.end());
        UpdateSearchResult();
        // The caption tells that the request went out: with the last result
        // gone it would otherwise say that nobody was found.
        if (auto* caption = ClientGui::Element<GuiText>(pane, "caption")) {
            caption->SetVisible(true);
            caption->SetTextWithPlainValue(ClientGui::Text(GetDialogStack(), "xmpp_search_request_sent"),
                                           L"[username]", name);
        }
    } else if (ClientGui::IdBegins(id, "abort")) {
        // Undoes by hand what the add branch did to this row: buttons and text.
        const int32_t r = PaneRowNumber(id, 5);
        const int32_t i = mSearchOffset + r;
        if (r < 0 || i >= static_cast<int32_t>(mSearchResults.size()))
            return;
        element->SetVisible(false);
        ClientGui::Show(pane, ClientGui::RowId("add", r), true);
        ClientGui::Show(pane, ClientGui::RowId("confirm", r), false);
        if (auto* line = ClientGui::Element<GuiText>(pane, ClientGui::RowId("res_text", r)))
            line->SetPlainText(SearchResultText(mSearchResults[static_cast<size_t>(i)]), false);
    } else if (id == "scroll_up" || id == "scroll_down") {
        mSearchOffset += id == "scroll_up" ? -1 : 1;
        UpdateSearchResult();
    } else if (id == "slider") {
        if (auto* slider = dynamic_cast<GuiSlider*>(element))
            mSearchOffset = static_cast<int32_t>(slider->GetValue());
        UpdateSearchResult();
    }
}

// ---- Preferences

void StateClient::ShowPrefPane(bool open)
{
    if (!open) {
        CloseFurtherPane(PANE_PREFERENCES, kPrefPane, "toggle_preferences");
        return;
    }
    ClosePane(PANE_PREFERENCES);
    mShownPane = PANE_PREFERENCES;
    GuiDialog* pane = OpenDialog(kPrefPane, 0, -1, false, true);
    XmppManager* manager = Manager();
    XmppMode* mode = GetMode();
    if (pane == nullptr || manager == nullptr)
        return;
    const std::wstring& status = manager->GetOwnEntry().statusText;
    if (auto* input = ClientGui::Element<GuiText>(pane, "status_input"))
        input->SetText(status, false);
    pane->SetButtonDisabled("status_abort", status.empty());
    // The field holds the status that is already set, so there is nothing to confirm until it is
    // changed.
    pane->SetButtonDisabled("status_confirm", true);
    pane->SetButtonSelected("popups", manager->GetShowPopups());
    pane->SetButtonSelected("statuschange", manager->GetShowStatusChange());
    pane->SetButtonSelected("show_offline", !IsHidingOffline());
    pane->SetButtonSelected("race", manager->GetShowDuringRace());
    const std::vector<XmppMode::KeyRecord> none;
    if (auto* shortcut = ClientGui::Element<GuiText>(pane, "shortcut_text"))
        shortcut->SetText(ShortcutText(mode != nullptr ? mode->GetShortcut() : none), false);
    pane->SetButtonDisabled("rem_shortcut", mode == nullptr || mode->GetShortcut().empty());
}

void StateClient::OnPrefElementAction(GuiElement* element)
{
    GuiDialog* pane = FindDialog(kPrefPane);
    XmppManager* manager = Manager();
    XmppMode* mode = GetMode();
    if (pane == nullptr || manager == nullptr)
        return;
    const String& id = element->GetId();
    auto* input = ClientGui::Element<GuiText>(pane, "status_input");
    auto* button = dynamic_cast<GuiButton*>(element);
    const bool checked = button != nullptr && button->IsSelected();
    const std::wstring& own = manager->GetOwnEntry().statusText;
    if (id == "status_input" && input != nullptr) {
        std::wstring text = input->GetText();
        if (text.size() > kStatusInputLength) {
            text.resize(kStatusInputLength);
            input->SetText(text, false);
        }
        pane->SetButtonDisabled("status_abort", text.empty());
        // Confirming is offered only while the field differs from the status in use; an emptied
        // field counts as a difference when a status is set.
        pane->SetButtonDisabled("status_confirm", text == own);
    } else if (id == "status_confirm") {
        manager->SendPresence(manager->GetOwnEntry().presence, input != nullptr ? input->GetText() : std::wstring());
        pane->SetButtonDisabled("status_confirm", true);
    } else if (id == "status_abort") {
        if (input != nullptr)
            input->SetText(std::wstring(), false);
        pane->SetButtonDisabled("status_abort", true);
        // With a status text, confirming the emptied field clears it.
        pane->SetButtonDisabled("status_confirm", own.empty());
        pane->FocusButtonById("status_input");
    } else if (id == "show_offline") {
        // The setting is held both ways round: hidden in mHideOffline, shown in the profile.
        // ApplyOfflineToggles follows the change of mHideOffline and so has to come after it.
        mHideOffline = !checked;
        System* system = GetSystem();
        Application* application = system != nullptr ? system->GetApplication() : nullptr;
        if (auto* profile = application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr)
            profile->SetShowOfflineUsers(checked);
        MarkRosterDirty();
        ApplyOfflineToggles();
        if (mHideOffline) {
            std::vector<XmppRosterEntry>& roster = manager->GetRoster();
            if (GetDetailsEntry() >= 0 && static_cast<size_t>(GetDetailsEntry()) < roster.size() &&
                roster[static_cast<size_t>(GetDetailsEntry())].presence == 0)
                CloseContactDetails();
        }
    } else if (id == "popups") {
        manager->SetShowPopups(checked);
    } else if (id == "statuschange") {
        manager->SetShowStatusChange(checked);
    } else if (id == "race") {
        manager->SetShowDuringRace(checked);
    } else if (id == "set_shortcut") {
        // Recording starts with an empty set, shown as a dash. When the dialog does not open,
        // mRecording stays as it was.
        if (GuiDialog* recording = OpenDialog(kRecordingDialog, -1, -1, false, true)) {
            if (auto* keys = ClientGui::Element<GuiText>(recording, "keys"))
                keys->SetText(L"-", false);
            mRecording.clear();
        }
    } else if (id == "rem_shortcut" && mode != nullptr) {
        // An empty list of keys is how having no shortcut is stored.
        mode->SetShortcut({});
        if (auto* shortcut = ClientGui::Element<GuiText>(pane, "shortcut_text"))
            shortcut->SetText(ShortcutText({}), false);
        pane->SetButtonDisabled("rem_shortcut", true);
    }
}

// Follows the keys while the recording dialog is open and ends the recording once all keys of the
// set are let go. Until then, as long as a key is held or the set is empty, only the displayed
// text is renewed.
void StateClient::UpdateShortcutRecording()
{
    GuiDialog* recording = FindDialog(kRecordingDialog);
    if (recording == nullptr)
        return;
    System* system = GetSystem();
    Application* application = system != nullptr ? system->GetApplication() : nullptr;
    const double now = application != nullptr ? application->GetTime() : 0.0;
    bool held = false;
    // Runs from the back, because erasing an entry shifts those behind it, which have been visited
    // already.
    for (size_t i = mRecording.size(); i-- > 0;) {
        // A value of 0 is a key that was let go. It stays for kShortcutArmDelay, so the keys of a
        // combination need not be released at the same moment: if one goes up half that delay
        // before the last, both are still in the set at the end.
        if (mRecording[i].value == 0.0f) {
            // A key let go well before the last one drops out of the set.
            if (now - mRecording[i].time > XmppMode::kShortcutArmDelay)
                mRecording.erase(mRecording.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            held = true;
        }
    }
    // An empty set means that no key was pressed yet, or that all of them have expired; recording
    // goes on in both cases.
    if (held || mRecording.empty()) {
        if (auto* keys = ClientGui::Element<GuiText>(recording, "keys"))
            keys->SetText(ShortcutText(mRecording), false);
        return;
    }
    CloseDialogByName(kRecordingDialog, -1);
    if (GuiDialog* pane = FindDialog(kPrefPane)) {
        if (auto* shortcut = ClientGui::Element<GuiText>(pane, "shortcut_text"))
            shortcut->SetText(ShortcutText(mRecording), false);
        pane->SetButtonDisabled("rem_shortcut", false);
    }
    if (XmppMode* mode = GetMode())
        mode->SetShortcut(mRecording);
    mRecording.clear();
}

// ---- Group races

void StateClient::ShowGroupRacePane(bool open)
{
    if (!open) {
        CloseFurtherPane(PANE_GROUPRACE, kGroupRacePane, "toggle_grouprace");
        return;
    }
    ClosePane(PANE_GROUPRACE);
    mShownPane = PANE_GROUPRACE;
    // A pane that is open already is filled again instead of opened; scrolling and
    // RefreshGroupRacePane rely on this. ClosePane leaves this pane alone, so the dialog is still
    // there to be found.
    GuiDialog* pane = FindDialog(kGroupRacePane);
    if (pane == nullptr)
        pane = OpenDialog(kGroupRacePane, 0, -1, false, true);
    XmppManager* manager = Manager();
    if (pane == nullptr || manager == nullptr)
        return;
    const std::vector<ChatRecord>& races = manager->GetGroupRaces();
    const int32_t n = static_cast<int32_t>(races.size());
    // The limit uses the number of rows counted at the last filling: 12 races and 5 rows allow at
    // most offset 7. As long as no rows have been counted, only negative values are corrected.
    if (mGroupRaceRows > 0)
        mGroupRaceOffset = std::clamp(mGroupRaceOffset, 0, std::max(n - mGroupRaceRows, 0));
    else
        mGroupRaceOffset = std::max(mGroupRaceOffset, 0);
    mGroupRaceRows = 0;
    // A kind of element in the rows, given by the start of its id and the length of that start;
    // the row number follows after it.
    struct Column {
        const char* prefix;
        size_t length;
    };
    const Column columns[] = {{"groupname", 9}, {"weather", 7}, {"track", 5}, {"play", 4}, {"time", 4}};
    for (GuiElement* element : ClientGui::ElementsWithPrefix(pane, "")) {
        const String& id = element->GetId();
        for (const Column& column : columns) {
            const int32_t row = PaneRowNumber(id, column.length);
            if (!ClientGui::IdBegins(id, column.prefix) || row < 0)
                continue;
            // Length 9 belongs to groupname alone, so each row is counted once.
            if (column.length == 9)
                ++mGroupRaceRows;
            const int32_t index = row + mGroupRaceOffset;
            // Neither part of the sum is negative here, so only the upper end needs a test.
            const bool shown = index < n;
            element->SetVisible(shown);
            if (!shown)
                break;
            const ChatRecord& race = races[static_cast<size_t>(index)];
            const std::string prefix = column.prefix;
            // The play button has no branch below, as showing or hiding it is all it needs.
            if (prefix == "groupname") {
                if (auto* text = dynamic_cast<GuiText*>(element))
                    text->SetPlainText(race.groupName, false);
            } else if (prefix == "weather") {
                // Any other weather value leaves the picture the image already has.
                const char* picture = race.weather == 2   ? "icon_weather_ice"
                                      : race.weather == 3 ? "icon_weather_sun"
                                      : race.weather == 4 ? "icon_weather_snow"
                                                          : nullptr;
                auto* image = dynamic_cast<GuiImage*>(element);
                if (image != nullptr && picture != nullptr)
                    image->SetSource(picture);
            } else if (prefix == "track") {
                if (auto* text = dynamic_cast<GuiText*>(element))
                    text->SetPlainText(race.trackText, false);
            } else if (prefix == "time") {
                if (auto* text = dynamic_cast<GuiText*>(element))
                    text->SetText(GroupRaceTimeText(race), false);
            }
            break;
        }
    }
    pane->SetButtonDisabled("scroll_up", mGroupRaceOffset == 0);
    // With 12 races, 5 rows and offset 7, 5 + 7 reaches 12 and there is nothing further down.
    pane->SetButtonDisabled("scroll_down", mGroupRaceRows + mGroupRaceOffset >= n);
}

void StateClient::RefreshGroupRacePane()
{
    // Without the test a refresh would open the pane and close whatever else is shown.
    if (FindDialog(kGroupRacePane) != nullptr)
        ShowGroupRacePane(true);
}

void StateClient::OnGroupRaceElementAction(GuiElement* element)
{
    const String& id = element->GetId();
    XmppManager* manager = Manager();
    if (manager == nullptr)
        return;
    if (id == "scroll_up" || id == "scroll_down") {
        // The step is not checked here, since ShowGroupRacePane limits the offset before it draws.
        mGroupRaceOffset += id == "scroll_up" ? -1 : 1;
        ShowGroupRacePane(true);
        return;
    }
    const int32_t row = ClientGui::IdBegins(id, "play") ? PaneRowNumber(id, 4) : -1;
    const std::vector<ChatRecord>& races = manager->GetGroupRaces();
    const int32_t index = row + mGroupRaceOffset;
    if (row < 0 || index < 0 || index >= static_cast<int32_t>(races.size()))
        return;
    const ChatRecord& race = races[static_cast<size_t>(index)];
    // The race's data is copied into the form that StartGroupRace takes. The flag is 1 only when
    // optionNumber2 is exactly 1, and any other value becomes 0; the wide option text is converted
    // to UTF-8.
    PrivateTournamentInfo info;
    info.id = race.groupRaceId;
    info.secondName = race.groupName;
    info.value1 = race.trackId;
    info.value2 = race.weather;
    info.optionNumber = race.optionNumber1;
    info.optionFlag = race.optionNumber2 == 1 ? 1 : 0;
    info.optionText = String(Utf8FromWide(race.optionText).c_str());
    System* system = GetSystem();
    if (Application* application = system != nullptr ? system->GetApplication() : nullptr)
        application->StartGroupRace(race.groupRaceId, info);
    // Ends with the same call as a press on toggle_client.
    if (XmppMode* mode = GetMode())
        mode->ShowButton();
}

} // namespace Xmpp
} // namespace Ro3
