/*
 * Keeps two nickname-sorted lists, invited and available, in step with the chat roster and with a
 * match reserved on the server. Activation fills them from the roster and the addresses stored in
 * the profile; roster events, button presses and invitation answers then change them, and the
 * dialog is redrawn from them. Server requests run as separate menu states whose outcome returns
 * through OnStatePopped, which sets or clears mMatchAcquired. That flag decides whether moving a
 * player also sends a request, and what the buttons do. A created-match event for the reservation
 * hands over to the race.
 */
#include "menu/friends/StateCreateFriendMatch.h"

#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/system/SystemApplication.h"
#include "chat/RosterChangedEvent.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "menu/MenuModeBase.h"
#include "menu/MenuStates.h"
#include "menu/friends/FriendMatchNetworkStates.h"
#include "menu/friends/FriendRoster.h"
#include "menu/ranking/RankingSupport.h"
#include "modestates/CommonModeBase.h"
#include "net/protocol/CreatedMatch.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"

#include <algorithm>

namespace Ro3 {
namespace Menu {

RO3_IMPLEMENT_RTTI(StateCreateFriendMatch, "Ro3.Menu::StateCreateFriendMatch", ModeStateHelp);

namespace {

// A contact that may be in a list of the page at all: a friend who is available.
bool FriendMatchContactPresent(const FriendRosterEntry& contact)
{
    return contact.state == 4 && contact.available;
}

// Reverses the joining done in SaveInvitedPlayers. Empty parts are dropped, so for "a", two blanks
// and "b" the parts start at 0, 2 and 3 and only the first and last are kept.
std::vector<std::wstring> SplitStoredInvitations(const String& stored)
{
    std::wstring text;
    Utf8ToWide(text, stored.GetText());
    std::vector<std::wstring> addresses;
    size_t start = 0;
    // Equality is let in on purpose: after a trailing blank start equals size(), where substr
    // still returns an empty part and the loop then breaks.
    while (start <= text.size()) {
        const size_t blank = text.find(L' ', start);
        const std::wstring part = text.substr(start, blank == std::wstring::npos ? std::wstring::npos : blank - start);
        if (!part.empty())
            addresses.push_back(part);
        if (blank == std::wstring::npos)
            break;
        start = blank + 1;
    }
    return addresses;
}

// Falls back to the key itself, widened character by character, so a missing text shows up as its
// key instead of a blank label. This suits the plain ASCII keys used on this page.
std::wstring FriendMatchText(const char* key)
{
    std::wstring text;
    if (!LookUpString(text, key))
        text.assign(key, key + std::char_traits<char>::length(key));
    return text;
}

} // namespace

StateCreateFriendMatch::StateCreateFriendMatch()
    : mMatchAcquired(false), mChatOnline(false), mRoster(std::make_unique<ChatFriendRoster>())
{
}

// Defined here rather than in the header, where FriendRoster is only forward-declared; unique_ptr
// needs the complete type to delete it.
StateCreateFriendMatch::~StateCreateFriendMatch() = default;

MenuModeBase* StateCreateFriendMatch::GetMode() const { return OwningMenu(this); }

FriendRoster& StateCreateFriendMatch::GetRoster() { return *mRoster; }

// Starts from empty lists and no reservation, so activating again doesn't double the players. The
// dialog must be opened before the last three calls, since they fill in the elements of the main
// dialog.
void StateCreateFriendMatch::OnActivation(StateMachineState* previous)
{
    ModeStateHelp::OnActivation(previous);
    mInvited.clear();
    mAvailable.clear();
    mMatchAcquired = false;
    OpenMainDialog("friendmatch_create", -1, -1, true);
    FriendRoster& roster = GetRoster();
    // Remembered so that Update reacts only when the login state changes, not on each frame.
    mChatOnline = roster.GetLoginState() == FriendRoster::kLoggedIn;
    if (mChatOnline) {
        Profile* profile = RankingActiveProfile();
        const std::vector<std::wstring> stored =
            profile != nullptr ? SplitStoredInvitations(profile->GetFriendMatchPlayers()) : std::vector<std::wstring>();
        for (const FriendRosterEntry& contact : roster.GetEntries()) {
            // The game name becomes the nickname that is shown, sorted by and sent to the server,
            // so a contact without one can't be listed.
            if (!FriendMatchContactPresent(contact) || contact.gameName.empty())
                continue;
            const PlayerEntry entry{contact.address, contact.gameName, kNotAnswered, contact.status};
            // Earlier invitations are recognised by chat address, not by nickname. A stored
            // address with no present contact is passed over.
            const bool invited = std::find(stored.begin(), stored.end(), contact.address) != stored.end();
            InsertPlayer(invited ? mInvited : mAvailable, entry);
        }
    }
    ShowTrack();
    UpdateLists();
    UpdateButtons();
}

// Polls the login state and acts on a change only. Going offline empties both lists without
// saving, so the profile keeps the addresses stored last. Coming online adds nobody here;
// OnRosterChanged brings the players in.
void StateCreateFriendMatch::Update(double frameTime)
{
    const bool online = GetRoster().GetLoginState() == FriendRoster::kLoggedIn;
    if (online != mChatOnline) {
        mChatOnline = online;
        if (!online) {
            mInvited.clear();
            mAvailable.clear();
        }
        UpdateLists();
        UpdateButtons();
    }
    ModeStateBase::Update(frameTime);
}

void StateCreateFriendMatch::WithdrawFromServer(const PlayerEntry& entry)
{
    MenuModeBase* menu = GetMode();
    if (!mMatchAcquired || menu == nullptr)
        return;
    // Callers must call this before they erase the player, because the size still has to count
    // him. With two invited, the first to go sends a removal; the second finds a size of 1 and
    // releases the whole match.
    if (mInvited.size() == 1)
        menu->GoToUnAcquireFriendMatch();
    else
        menu->GoToRemovePlayerInvitation(entry.nickname);
}

// Merges a fresh roster in two passes: first players no longer present are dropped from both
// lists, then the remaining contacts are updated or added. Invited players who vanish are also
// withdrawn from a reserved match.
void StateCreateFriendMatch::OnRosterChanged()
{
    const std::vector<FriendRosterEntry> roster = GetRoster().GetEntries();
    auto present = [&roster](const PlayerEntry& entry) {
        return std::any_of(roster.begin(), roster.end(), [&entry](const FriendRosterEntry& contact) {
            return contact.address == entry.address && FriendMatchContactPresent(contact);
        });
    };
    for (auto entry = mInvited.begin(); entry != mInvited.end();) {
        if (present(*entry)) {
            ++entry;
            continue;
        }
        WithdrawFromServer(*entry);
        entry = mInvited.erase(entry);
    }
    for (auto entry = mAvailable.begin(); entry != mAvailable.end();) {
        // The successor is taken before RemoveFriend, which erases the node and returns no
        // iterator to go on from. Erasing from a std::list leaves the other iterators valid.
        auto next = std::next(entry);
        if (!present(*entry))
            RemoveFriend(entry);
        entry = next;
    }
    for (const FriendRosterEntry& contact : roster) {
        if (!FriendMatchContactPresent(contact) || contact.gameName.empty())
            continue;
        auto same = [&contact](const PlayerEntry& entry) { return entry.address == contact.address; };
        auto invited = std::find_if(mInvited.begin(), mInvited.end(), same);
        if (invited != mInvited.end()) {
            // Only the chat status is refreshed; the answer in state must survive a roster change,
            // or an acceptance would be lost.
            invited->status = contact.status;
            continue;
        }
        // A contact in neither list is new and joins the available friends. The stored invitations
        // are consulted on activation only.
        auto available = std::find_if(mAvailable.begin(), mAvailable.end(), same);
        if (available != mAvailable.end())
            available->status = contact.status;
        else
            InsertPlayer(mAvailable, PlayerEntry{contact.address, contact.gameName, kNotAnswered, contact.status});
    }
    // A roster event counts as being online, so the next Update doesn't take the login for a
    // change of its own.
    mChatOnline = true;
    UpdateLists();
    UpdateButtons();
}

// Reacts to roster changes, invitation answers and created matches. Roster events are also passed
// on to the base, while a matched answer and a created match end here.
bool StateCreateFriendMatch::HandleEvent(Event* event)
{
    if (event == nullptr)
        return ModeStateBase::HandleEvent(event);
    if (event->IsDerived(Xmpp::RosterChangedEvent::TYPE)) {
        OnRosterChanged();
        return ModeStateBase::HandleEvent(event);
    }
    const bool accepted = event->IsDerived(PushEventInvitationAccepted::TYPE);
    if (accepted || event->IsDerived(PushEventInvitationRefused::TYPE)) {
        // The static_casts rely on the IsDerived tests above: an event that isn't an acceptance
        // must be a refusal at this point.
        auto* answer = static_cast<PushEventFriendMatchBase*>(event);
        const std::wstring player = accepted ? static_cast<PushEventInvitationAccepted*>(event)->GetNick()
                                             : static_cast<PushEventInvitationRefused*>(event)->GetNick();
        Profile* profile = RankingActiveProfile();
        // An answer counts only if the active profile sent the invitation and the player is still
        // in the invited list. Otherwise it goes on to the base class.
        if (profile != nullptr && answer->GetInviter() == profile->GetNickname()) {
            auto entry = std::find_if(mInvited.begin(), mInvited.end(),
                                      [&player](const PlayerEntry& invited) { return invited.nickname == player; });
            if (entry != mInvited.end()) {
                entry->state = accepted ? kAccepted : kRefused;
                UpdateLists();
                if (accepted)
                    UpdateButtons();
                return true;
            }
        }
        return ModeStateBase::HandleEvent(event);
    }
    if (event->IsDerived(PushEventCreateMatch::TYPE)) {
        OnMatchCreated(event);
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void StateCreateFriendMatch::OnMatchCreated(Object* match)
{
    // Only the match this page reserved is raced from here; an invited
    // player's match starts from his invitation.
    auto* push = dynamic_cast<QelPushEvent*>(match);
    if (push == nullptr || !mMatchAcquired)
        return;
    // A push that names another inviter belongs to someone else's match. One without an "inviter"
    // value is let through and judged by the reservation alone.
    std::wstring inviter;
    Profile* profile = RankingActiveProfile();
    if (push->GetValue("inviter", inviter) && profile != nullptr && inviter != profile->GetNickname())
        return;
    CreatedMatch created;
    if (!CreatedMatch::Read(*push, created))
        return;
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    // A non-null config implies a non-null application, which the race start below depends on. An
    // unnamed track ends the attempt with a log entry before any state is changed.
    if (config == nullptr || config->GetTrackName(created.trackId).IsEmpty()) {
        LogError("StateCreateFriendMatch::OnMatchCreated: track %d of match %d is not configured", created.trackId,
                 created.matchId);
        return;
    }
    // The match is the server's now: leaving the race must not release it,
    // and the player is free for invitations again once he is back.
    mMatchAcquired = false;
    SaveInvitedPlayers();
    SetCommonBusy(false, true);
    application->StartFriendMatchRace(created.trackId, created.weatherId, created.matchId);
}

// Tests the pressed element's id against "back", the two row families and "invite" in turn;
// anything else goes to the base class.
void StateCreateFriendMatch::OnGuiEvent(GuiElement* element)
{
    MenuModeBase* menu = GetMode();
    if (RankingElementIs(element, "back")) {
        // With a match reserved, this press only asks for its release. Once OnStatePopped has
        // cleared the flag, a further press leaves the page.
        if (mMatchAcquired && menu != nullptr)
            menu->GoToUnAcquireFriendMatch();
        else
            GoBack();
        SaveInvitedPlayers();
        return;
    }
    int32_t row = -1;
    const String elementId = element != nullptr ? element->GetId() : String();
    // "friend2" gives row 2, the third available player, while "friend5" lies beyond the five rows
    // and falls through to the later tests. A row without a player is ignored.
    if (RankingNumberedId(elementId, "friend", row) && row < kListRows) {
        if (static_cast<size_t>(row) < mAvailable.size())
            InvitePlayer(std::next(mAvailable.begin(), row)->address);
        return;
    }
    if (RankingNumberedId(elementId, "invited", row) && row < kListRows) {
        // The address of the list's own element is passed, since MovePlayerToFriends finds the
        // player by identity.
        if (static_cast<size_t>(row) < mInvited.size())
            MovePlayerToFriends(&*std::next(mInvited.begin(), row));
        return;
    }
    if (RankingElementIs(element, "invite")) {
        if (menu != nullptr) {
            if (mMatchAcquired) {
                menu->GoToFriendMatchStart();
            } else {
                // Both vectors are filled in one pass, so index i means the same player in each.
                std::vector<std::wstring> nicknames;
                std::vector<std::wstring> addresses;
                for (const PlayerEntry& entry : mInvited) {
                    nicknames.push_back(entry.nickname);
                    addresses.push_back(entry.address);
                }
                menu->GoToAcquireFriendMatch(GetGameType(), GetRoster().GetOwnAddress(), GetInventoryItemId(),
                                             GetTrackId(), nicknames, addresses);
                // The busy mark set here is lifted in OnStatePopped if acquiring fails, and
                // otherwise stays while the match is reserved.
                SetCommonBusy(true, true);
            }
        }
        SaveInvitedPlayers();
        return;
    }
    ModeStateHelp::OnGuiEvent(element);
}

// Redraws the rows from the lists and must follow each change to them. Of seven invited players
// the first five by nickname are drawn; the other two stay in the list and are still invited and
// saved.
void StateCreateFriendMatch::UpdateLists()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    auto show = [dialog](const PlayerList& list, const char* prefix, bool invited) {
        auto entry = list.begin();
        for (int32_t row = 0; row < kListRows; ++row) {
            const String id = String(prefix) + String(std::to_string(row).c_str());
            GuiElement* button = dialog->FindElementById(id, false);
            if (button == nullptr)
                continue;
            button->SetVisible(entry != list.end());
            if (entry == list.end())
                continue;
            std::wstring text = entry->nickname;
            if (invited && entry->state != kNotAnswered)
                text += L" (" +
                        FriendMatchText(entry->state == kAccepted ? "friendmatch_create_accepted"
                                                                  : "friendmatch_create_refused") +
                        L")";
            dialog->SetElementText(id, text);
            ++entry;
        }
    };
    show(mAvailable, "friend", false);
    show(mInvited, "invited", true);
}

// Sets the labels and the enabled state from mMatchAcquired. While a match is reserved, "invite"
// means start and waits for at least one acceptance; otherwise it needs an invited player and a
// valid track.
void StateCreateFriendMatch::UpdateButtons()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    if (mMatchAcquired) {
        const bool anyAccepted = std::any_of(mInvited.begin(), mInvited.end(),
                                             [](const PlayerEntry& entry) { return entry.state == kAccepted; });
        dialog->SetButtonDisabled("invite", !anyAccepted);
        dialog->SetElementText("invite", FriendMatchText("friendmatch_create_start"));
        dialog->SetElementText("back", FriendMatchText("dialog_cancel"));
    } else {
        // Without a track to race on the server could start no match.
        dialog->SetButtonDisabled("invite", mInvited.empty() || GetTrackId() < 0);
        dialog->SetElementText("invite", FriendMatchText("friendmatch_create_invite"));
        dialog->SetElementText("back", FriendMatchText("dialog_back"));
    }
}

// Does nothing when there is no application or its common mode is of another type, so callers
// needn't check.
void StateCreateFriendMatch::SetCommonBusy(bool busy, bool notify)
{
    Application* application = GetSystemApplication();
    if (auto* common = dynamic_cast<CommonModeBase*>(application != nullptr ? application->GetCommonMode() : nullptr))
        common->SetBusy(busy, notify);
}

// Receives the outcome of the request states. Acquiring and releasing change the reservation;
// other popped states only bring the busy mark back in line with it.
void StateCreateFriendMatch::OnStatePopped(StateMachineState* popped)
{
    ModeStateHelp::OnStatePopped(popped);
    if (auto* acquire = dynamic_cast<StateAcquireFriendMatch*>(popped)) {
        // An error shown by the state means that nothing was reserved, so the flag stays clear and
        // the player is no longer marked busy.
        if (acquire->IsErrorShown()) {
            SetCommonBusy(false, true);
        } else {
            mMatchAcquired = true;
            UpdateButtons();
        }
        return;
    }
    if (dynamic_cast<StateUnAcquireFriendMatch*>(popped) != nullptr) {
        mMatchAcquired = false;
        // Answers belonged to the released match. Without this reset an old acceptance would
        // enable the start button of the next reservation at once.
        for (PlayerEntry& entry : mInvited)
            entry.state = kNotAnswered;
        UpdateLists();
        UpdateButtons();
        SetCommonBusy(false, true);
        return;
    }
    SetCommonBusy(mMatchAcquired, false);
}

// Placeholder for derived pages to override, as is GetGameType; both values go into the acquire
// request.
int32_t StateCreateFriendMatch::GetInventoryItemId()
{
    LogError("StateCreateFriendMatch::GetInventoryItemId: overwrite!");
    return -1;
}

int32_t StateCreateFriendMatch::GetGameType()
{
    LogError("StateCreateFriendMatch::GetGameType: overwrite!");
    return -1;
}

int32_t StateCreateFriendMatch::GetTrackId()
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    Profile* profile = RankingActiveProfile();
    if (config == nullptr || profile == nullptr)
        return -1;
    const String chosen = profile->GetSelectedTrack();
    // An empty choice is never looked up but becomes -1 directly, which leads to the fallback
    // below.
    const int32_t selected = chosen.IsEmpty() ? -1 : config->GetTrackId(chosen);
    if (selected >= 0 && IsTrackAvailable(selected))
        return selected;
    // The loop runs to the end and overwrites earlier hits: with tracks 2, 5 and 7 configured and
    // the scene of 7 absent, the result is 5. It stays -1 if no track qualifies.
    int32_t lastAvailable = -1;
    const Array<TrackEntry>& tracks = config->GetTracks();
    for (int32_t i = 0; i < tracks.GetQuantity(); ++i)
        if (IsTrackAvailable(tracks[i].id))
            lastAvailable = tracks[i].id;
    return lastAvailable;
}

bool StateCreateFriendMatch::IsTrackAvailable(int32_t trackId)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config == nullptr || trackId < 0)
        return false;
    const String name = config->GetTrackName(trackId);
    return !name.IsEmpty() && application->TrackSceneExists(name, String());
}

// Does nothing on a dialog without a "track" element, so a layout may leave it out.
void StateCreateFriendMatch::ShowTrack()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr || dialog->FindElementById("track", false) == nullptr)
        return;
    const int32_t trackId = GetTrackId();
    if (trackId < 0) {
        dialog->SetElementText("track", FriendMatchText("friendmatch_create_notrack"));
        return;
    }
    // For track 3 the name comes from the key "dialog_track_3" and replaces the marker in the
    // sentence. If the sentence has no marker, the name is shown alone.
    const std::wstring marker = L"[track]";
    std::wstring text = FriendMatchText("friendmatch_create_track");
    const size_t at = text.find(marker);
    const std::wstring name = FriendMatchText((std::string("dialog_track_") + std::to_string(trackId)).c_str());
    if (at != std::wstring::npos)
        text.replace(at, marker.size(), name);
    else
        text = name;
    dialog->SetElementText("track", text);
}

// Sorted order holds because the lists are filled only through here and nicknames aren't changed
// afterwards. Comparison is case-sensitive, so "anna" comes after "Zoe".
void StateCreateFriendMatch::InsertPlayer(PlayerList& list, const PlayerEntry& entry)
{
    auto greater = std::find_if(list.begin(), list.end(),
                                [&entry](const PlayerEntry& other) { return other.nickname > entry.nickname; });
    list.insert(greater, entry);
}

// The iterator must belong to mAvailable and is invalid after the call.
void StateCreateFriendMatch::RemoveFriend(PlayerList::iterator entry) { mAvailable.erase(entry); }

// Moves an available friend to the invited list, and with a match reserved also sends his
// invitation. An unknown address is ignored.
void StateCreateFriendMatch::InvitePlayer(const std::wstring& address)
{
    auto entry = std::find_if(mAvailable.begin(), mAvailable.end(),
                              [&address](const PlayerEntry& other) { return other.address == address; });
    if (entry == mAvailable.end())
        return;
    if (mMatchAcquired) {
        if (MenuModeBase* menu = GetMode())
            menu->GoToAddPlayerInvitation(entry->nickname, entry->address);
    }
    // The copy has to be made before the erase. From OnGuiEvent, address refers into this very
    // node, so it must not be read after RemoveFriend either.
    InsertPlayer(mInvited, *entry);
    RemoveFriend(entry);
    UpdateLists();
    UpdateButtons();
}

void StateCreateFriendMatch::MovePlayerToFriends(PlayerEntry* entry)
{
    // Compares addresses of elements, not contents, so a pointer to a copy or to an available
    // friend is rejected, as is null.
    auto found = std::find_if(mInvited.begin(), mInvited.end(),
                              [entry](const PlayerEntry& other) { return &other == entry; });
    if (entry == nullptr || found == mInvited.end()) {
        LogError("StateCreateFriendMatch::MovePlayerToFriends: invalid element");
        return;
    }
    WithdrawFromServer(*found);
    // Copied so that the old answer can be cleared before he is listed as available; a later
    // invitation then starts unanswered.
    PlayerEntry moved = *found;
    moved.state = kNotAnswered;
    InsertPlayer(mAvailable, moved);
    mInvited.erase(found);
    UpdateLists();
    UpdateButtons();
}

// Stores the addresses with one blank between them, the form SplitStoredInvitations reads. An
// empty list stores an empty text and so clears the earlier invitations.
void StateCreateFriendMatch::SaveInvitedPlayers()
{
    Profile* profile = RankingActiveProfile();
    if (profile == nullptr)
        return;
    std::wstring joined;
    for (const PlayerEntry& entry : mInvited) {
        if (!joined.empty())
            joined += L' ';
        joined += entry.address;
    }
    String text;
    WideToUtf8String(text, joined);
    profile->SetFriendMatchPlayers(text);
}

// Stays on the page when there is no menu or no previous state, or when the previous state is this
// page itself.
void StateCreateFriendMatch::GoBack()
{
    MenuModeBase* menu = GetMode();
    StateMachineState* previous = GetPreviousState();
    if (menu != nullptr && previous != nullptr && previous != this)
        menu->ChangeState(previous);
}

} // namespace Menu
} // namespace Ro3
