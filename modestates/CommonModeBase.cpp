/*
 * Gathers pushes from the server and hands them to overlay states as the player becomes free to
 * see them. HandleEvent shows or queues a push, Update later releases what was queued, and the
 * Show and Send methods fill in a registered state and push it on the stack. Messages wait for the
 * System's race flag, invitations for the busy flag that SetBusy keeps, so the two queues can move
 * at different times. Initialize must have run first, because the accessors only look states up.
 */
#include "modestates/CommonModeBase.h"

#include "app/application/Application.h"
#include "app/application/ProfileAccess.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/text/TextConversion.h"
#include "modestates/ChatPresenceLink.h"
#include "modestates/CommonStates.h"
#include "modestates/ModeStateHelp.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/PushEvents.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CommonModeBase, "Ro3.CommonModeBase", Mode);

namespace {

// One link for the whole program. SetBusy and the invitation state fetch it at each use and test
// it for null, so it may change at run time; whoever installs it must remove it before destroying
// it.
ChatPresenceLink* gChatPresenceLink = nullptr;

// Yields null when no state is found or it has another class, which is why the callers in this
// class test the result. The state manager itself must exist before an accessor is called.
template <class T> T* Registered(CommonModeBase* mode, const Rtti& type)
{
    return dynamic_cast<T*>(mode->GetStateManager()->FindState(type));
}

} // namespace

void SetChatPresenceLink(ChatPresenceLink* link) { gChatPresenceLink = link; }

ChatPresenceLink* GetChatPresenceLink() { return gChatPresenceLink; }

CommonModeBase::CommonModeBase() : mInvitationTimer(0.0f), mBusy(false) {}

CommonModeBase::~CommonModeBase() = default;

// The factories are virtual and called from here rather than from the constructor, where C++ would
// not reach a derived class's override. Each state is created once and reused, so the setters
// overwrite what an earlier use left in it.
void CommonModeBase::Initialize()
{
    Mode::Initialize();
    RegisterState(CreateHelpBox());
    RegisterState(CreateSendMessage());
    RegisterState(CreateMessageReceived());
    RegisterState(CreatePopup());
    RegisterState(CreateSendAchievements());
    RegisterState(CreateFriendMatchInvitation());
    RegisterState(CreateAcceptMatchInvitation());
    RegisterState(CreateRefuseMatchInvitation());
}

StatePopup* CommonModeBase::CreatePopup() { return new StatePopup(); }
StateHelpBox* CommonModeBase::CreateHelpBox() { return new StateHelpBox(); }
StateSendMessage* CommonModeBase::CreateSendMessage() { return new StateSendMessage(); }
StateMessageReceived* CommonModeBase::CreateMessageReceived() { return new StateMessageReceived(); }
StateSendAchievements* CommonModeBase::CreateSendAchievements() { return new StateSendAchievements(); }
Common::StateFriendMatchInvitation* CommonModeBase::CreateFriendMatchInvitation()
{
    return new Common::StateFriendMatchInvitation();
}
Common::StateAcceptMatchInvitation* CommonModeBase::CreateAcceptMatchInvitation()
{
    return new Common::StateAcceptMatchInvitation();
}
Common::StateRefuseMatchInvitation* CommonModeBase::CreateRefuseMatchInvitation()
{
    return new Common::StateRefuseMatchInvitation();
}

StatePopup* CommonModeBase::GetPopup() { return Registered<StatePopup>(this, StatePopup::TYPE); }
StateHelpBox* CommonModeBase::GetHelpBox() { return Registered<StateHelpBox>(this, StateHelpBox::TYPE); }
StateSendMessage* CommonModeBase::GetSendMessage()
{
    return Registered<StateSendMessage>(this, StateSendMessage::TYPE);
}
StateMessageReceived* CommonModeBase::GetMessageReceived()
{
    return Registered<StateMessageReceived>(this, StateMessageReceived::TYPE);
}
StateSendAchievements* CommonModeBase::GetSendAchievements()
{
    return Registered<StateSendAchievements>(this, StateSendAchievements::TYPE);
}
Common::StateFriendMatchInvitation* CommonModeBase::GetFriendMatchInvitation()
{
    return Registered<Common::StateFriendMatchInvitation>(this, Common::StateFriendMatchInvitation::TYPE);
}
Common::StateAcceptMatchInvitation* CommonModeBase::GetAcceptMatchInvitation()
{
    return Registered<Common::StateAcceptMatchInvitation>(this, Common::StateAcceptMatchInvitation::TYPE);
}
Common::StateRefuseMatchInvitation* CommonModeBase::GetRefuseMatchInvitation()
{
    return Registered<Common::StateRefuseMatchInvitation>(this, Common::StateRefuseMatchInvitation::TYPE);
}

bool CommonModeBase::IsStateActive(const StateMachineState* state) const
{
    return state != nullptr && HasStateOfType(state);
}

// Reads the System's shared flag, not mBusy. The two are separate: an open invitation makes the
// mode busy although no race runs.
bool CommonModeBase::IsRaceRunning()
{
    System* system = GetSystem();
    return system != nullptr && system->GetSharedFlag();
}

std::wstring CommonModeBase::GetOwnNickname()
{
    Application* application = GetSystemApplication();
    NetworkProfile* profile =
        application != nullptr ? dynamic_cast<NetworkProfile*>(application->GetActiveProfile()) : nullptr;
    return profile != nullptr ? profile->GetNickname() : std::wstring();
}

std::wstring CommonModeBase::GetTrackName(int32_t trackId)
{
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    if (config == nullptr)
        return std::wstring();
    return WideFromUtf8(config->GetTrackName(trackId).GetText());
}

void CommonModeBase::Update(double frameTime)
{
    // One message at a time: the next waits until the received-message state has left the stack,
    // since that single state would otherwise have its texts overwritten.
    if (!IsRaceRunning() && !mMessages.empty() && !IsStateActive(GetMessageReceived())) {
        const MessageEntry entry = mMessages.front();
        mMessages.pop_front();
        ShowMessageReceived(entry.sender, entry.message);
    }
    if (!mInvitations.empty() && IsIdle()) {
        // The timer is tested before the frame is added and runs only while an invitation waits
        // and the player is idle. From 0 with frames of 0.1 s it reads 0.1, 0.2 and 0.3 after
        // three updates, and the fourth shows the invitation.
        if (mInvitationTimer >= 0.25f) {
            const Invitation invitation = mInvitations.front();
            mInvitations.pop_front();
            ShowInvitation(invitation);
            mInvitationTimer = 0.0f;
        }
        mInvitationTimer += static_cast<float>(frameTime);
    }
    Mode::Update(frameTime);
}

bool CommonModeBase::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    if (event->IsDerived(PushEventMessageReceived::TYPE)) {
        const auto* pushed = static_cast<const PushEventMessageReceived*>(event);
        if (pushed->GetMessageType() == 0)
            return true;
        if (!IsRaceRunning() && !IsStateActive(GetMessageReceived())) {
            ShowMessageReceived(pushed->GetNick(), pushed->GetMessage());
            return true;
        }
        // The same text from the same sender is queued once; a different text from that sender
        // gets its own entry.
        const bool queued = std::any_of(mMessages.begin(), mMessages.end(), [pushed](const MessageEntry& entry) {
            return entry.sender == pushed->GetNick() && entry.message == pushed->GetMessage();
        });
        if (!queued)
            mMessages.push_back(MessageEntry{pushed->GetNick(), pushed->GetMessage()});
        return true;
    }
    if (event->IsDerived(PushEventFriendMatchBase::TYPE) &&
        OnFriendMatchEvent(static_cast<PushEventFriendMatchBase*>(event)))
        return true;
    // What waits belongs to the player who logged out. The event is not consumed, so it still
    // reaches Mode::HandleEvent.
    if (event->IsDerived(UserLoggedOutEvent::TYPE)) {
        mMessages.clear();
        mInvitations.clear();
    }
    return Mode::HandleEvent(event);
}

// The pointer leads into the list and stays valid while other entries come and go, until this
// entry is removed.
CommonModeBase::Invitation* CommonModeBase::FindInvitation(const std::wstring& inviter)
{
    for (Invitation& invitation : mInvitations)
        if (invitation.inviter == inviter)
            return &invitation;
    return nullptr;
}

namespace {

int32_t FindPlayerIn(const CommonModeBase::Invitation& invitation, const std::wstring& nick)
{
    for (size_t i = 0; i < invitation.players.size(); ++i)
        if (invitation.players[i] == nick)
            return static_cast<int32_t>(i);
    return -1;
}

} // namespace

// Keeps a queued invitation in step with the server, or takes in a new one. A push whose inviter
// has a queued entry is handled entirely in the first block; with none queued, only a new
// invitation is of interest, and other pushes are returned as not consumed.
bool CommonModeBase::OnFriendMatchEvent(PushEventFriendMatchBase* event)
{
    Invitation* queued = FindInvitation(event->GetInviter());
    if (queued != nullptr) {
        if (event->IsDerived(PushEventFriendMatchInvitation::TYPE))
            return true;
        if (event->IsDerived(PushEventInvitationCancelled::TYPE)) {
            // Compares addresses, so exactly this entry goes. The pointer dangles afterwards,
            // hence the immediate return.
            mInvitations.remove_if([queued](const Invitation& entry) { return &entry == queued; });
            return true;
        }
        if (event->IsDerived(PushEventPlayerJoined::TYPE)) {
            // Players and states run in parallel, so a joining player is added to both, with state
            // 1.
            queued->players.push_back(static_cast<PushEventPlayerJoined*>(event)->GetNick());
            queued->states.push_back(1);
            return true;
        }
        if (event->IsDerived(PushEventPlayerRemoved::TYPE)) {
            const std::wstring& nick = static_cast<PushEventPlayerRemoved*>(event)->GetNick();
            if (nick == GetOwnNickname()) {
                mInvitations.remove_if([queued](const Invitation& entry) { return &entry == queued; });
                return true;
            }
            const int32_t index = FindPlayerIn(*queued, nick);
            if (index < 0)
                return false;
            queued->players.erase(queued->players.begin() + index);
            // A new record copies both lists without comparing their lengths, so an index valid
            // for players need not be valid for states.
            if (index < static_cast<int32_t>(queued->states.size()))
                queued->states.erase(queued->states.begin() + index);
            return true;
        }
        const bool accepted = event->IsDerived(PushEventInvitationAccepted::TYPE);
        const bool refused = event->IsDerived(PushEventInvitationRefused::TYPE);
        if (accepted || refused) {
            const std::wstring nick = accepted ? static_cast<PushEventInvitationAccepted*>(event)->GetNick()
                                               : static_cast<PushEventInvitationRefused*>(event)->GetNick();
            const int32_t index = FindPlayerIn(*queued, nick);
            // With three players and two states, an answer by the third has no state to change and
            // is not consumed.
            if (index < 0 || index >= static_cast<int32_t>(queued->states.size()))
                return false;
            queued->states[static_cast<size_t>(index)] = accepted ? 2 : 3;
            return true;
        }
        return false;
    }
    if (!event->IsDerived(PushEventFriendMatchInvitation::TYPE))
        return false;
    const auto* invitation = static_cast<PushEventFriendMatchInvitation*>(event);
    Common::StateFriendMatchInvitation* shown = GetFriendMatchInvitation();
    const bool shownActive = IsStateActive(shown);
    // This inviter's invitation is already on screen, so a second copy is dropped instead of
    // queued.
    if (shownActive && shown->GetInviter() == invitation->GetInviter())
        return true;
    const std::wstring own = GetOwnNickname();
    const auto& players = invitation->GetInvitedPlayers();
    const auto& states = invitation->GetInvitedStates();
    // State 3 beside the own nickname means the player has already refused; the invitation is
    // consumed without being shown. The loop stops at the shorter list.
    for (size_t i = 0; i < players.size() && i < states.size(); ++i)
        if (players[i] == own && states[i] == 3)
            return true;
    // A free player sees it at once, without the 0.25 s wait, even ahead of older ones still in
    // the queue.
    if (IsIdle()) {
        ShowFriendMatchInvitation(invitation->GetInviter(), invitation->GetRaceMode(), invitation->GetTrackId(),
                                  players, states, invitation->GetTournamentId());
        return true;
    }
    Invitation record;
    record.inviter = invitation->GetInviter();
    record.raceMode = invitation->GetRaceMode();
    record.trackId = invitation->GetTrackId();
    record.players = players;
    record.states = states;
    record.tournamentId = invitation->GetTournamentId();
    mInvitations.push_back(record);
    // While another invitation is on screen the new one is queued silently. Otherwise a popup
    // announces it, with the inviter as header text, which StatePopup::OnGuiEvent reads back to
    // know whose invitation to refuse.
    if (!shownActive) {
        std::wstring title;
        LookUpString(title, "friendmatch_received_title");
        ShowPopups(record.inviter, title, GetTrackName(record.trackId));
    }
    return true;
}

void CommonModeBase::ShowInvitation(const Invitation& invitation)
{
    ShowFriendMatchInvitation(invitation.inviter, invitation.raceMode, invitation.trackId, invitation.players,
                              invitation.states, invitation.tournamentId);
}

// The state holds one set of pending texts. An active popup state is not pushed again: its next
// Update finds the texts and opens them as a further dialog.
void CommonModeBase::ShowPopups(const std::wstring& header, const std::wstring& line1, const std::wstring& line2)
{
    StatePopup* popup = GetPopup();
    if (popup == nullptr)
        return;
    popup->SetPending(header, line1, line2);
    if (!IsStateActive(popup))
        PushState(popup);
}

void CommonModeBase::ShowHelpBox(const String& name)
{
    // Screens without a help text get no box and are not marked as seen, since SetStateName comes
    // later.
    std::wstring text;
    if (!LookUpString(text, String("helpbox_") + name) || text.empty())
        return;
    StateHelpBox* helpBox = GetHelpBox();
    if (helpBox == nullptr)
        return;
    helpBox->SetStateName(name);
    PushState(helpBox);
}

void CommonModeBase::SendMessage(const std::wstring& receiver, const std::wstring& message)
{
    StateSendMessage* state = GetSendMessage();
    if (state == nullptr)
        return;
    state->SetReceiver(receiver);
    state->SetMessage(message);
    PushState(state);
}

void CommonModeBase::ShowMessageReceived(const std::wstring& sender, const std::wstring& message)
{
    StateMessageReceived* state = GetMessageReceived();
    if (state == nullptr)
        return;
    state->SetSender(sender);
    state->SetMessage(message);
    PushState(state);
}

void CommonModeBase::SendAchievements()
{
    if (StateSendAchievements* state = GetSendAchievements())
        PushState(state);
}

void CommonModeBase::ShowFriendMatchInvitation(const std::wstring& inviter, int32_t raceMode, int32_t trackId,
                                               const std::vector<std::wstring>& players,
                                               const std::vector<int32_t>& states, int32_t tournamentId)
{
    Common::StateFriendMatchInvitation* state = GetFriendMatchInvitation();
    if (state == nullptr)
        return;
    // The inviter goes first because SetPlayerInfo leaves that name out of the player list. The
    // push goes last because activation sorts and shows what was set.
    state->SetInviter(inviter);
    state->SetTrackId(trackId);
    state->SetRaceMode(raceMode);
    state->SetPlayerInfo(players, states);
    state->SetTournamentId(tournamentId);
    PushState(state);
}

void CommonModeBase::AcceptMatchInvitation(const std::wstring& inviter, int32_t inventoryItemId, int32_t type)
{
    Common::StateAcceptMatchInvitation* state = GetAcceptMatchInvitation();
    if (state == nullptr)
        return;
    state->SetInviter(inviter);
    state->SetInventoryItemId(inventoryItemId);
    state->SetInvitationType(type);
    PushState(state);
}

void CommonModeBase::RefuseMatchInvitation(const std::wstring& inviter, int32_t type)
{
    Common::StateRefuseMatchInvitation* state = GetRefuseMatchInvitation();
    if (state == nullptr)
        return;
    state->SetInviter(inviter);
    state->SetInvitationType(type);
    PushState(state);
}

void CommonModeBase::RemoveInvitation(const std::wstring& inviter)
{
    for (auto it = mInvitations.begin(); it != mInvitations.end(); ++it) {
        if (it->inviter != inviter)
            continue;
        // Refused before the erase, which destroys the entry; the loop leaves at once because
        // erase invalidates the iterator.
        RefuseMatchInvitation(inviter, 1);
        mInvitations.erase(it);
        return;
    }
}

void CommonModeBase::AddInvitation(const std::wstring& inviter, int32_t raceMode, int32_t trackId,
                                   const std::vector<std::wstring>& players, const std::vector<int32_t>& states,
                                   int32_t tournamentId)
{
    Invitation record;
    record.inviter = inviter;
    record.raceMode = raceMode;
    record.trackId = trackId;
    record.players = players;
    record.states = states;
    record.tournamentId = tournamentId;
    mInvitations.push_front(record);
}

// Setting the value it already has does nothing, even with notify, so the chat program hears
// changes only. A quiet change, as the invitation state makes, is stored and holds back queued
// invitations without a status being sent.
void CommonModeBase::SetBusy(bool busy, bool notify)
{
    if (busy == mBusy)
        return;
    mBusy = busy;
    if (notify && gChatPresenceLink != nullptr)
        gChatPresenceLink->SendActiveStatus(busy ? 2 : 1, std::wstring());
}

} // namespace Ro3
