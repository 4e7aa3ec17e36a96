/*
 * Shows overlays over any screen and sends the small requests behind them. The network states turn
 * the values set on them into a command in Send, while the popup, help, message and invitation
 * states fill dialogs in OnActivation, so their values must be set before the push. The invitation
 * state ties these together: it has accept or refuse requests pushed through the common mode,
 * learns of their end in OnStatePopped and follows the server's pushes in HandleEvent. Its
 * players, their states and their chat presence lie in three vectors that share one index and must
 * change together.
 */
#include "modestates/CommonStates.h"

#include "app/application/AchievementManagerAccess.h"
#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/modes/StateMachine.h"
#include "app/modes/StateManager.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/stack/GuiStack.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "modestates/ChatPresenceLink.h"
#include "modestates/CommonModeBase.h"
#include "modestates/ModeStateHelp.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/AchievementCommands.h"
#include "net/protocol/CreatedMatch.h"
#include "net/protocol/PushEvents.h"
#include "profile/achievements/AchievementManager.h"
#include "profile/store/Profile.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StatePopup, "Ro3.StatePopup", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateHelpBox, "Ro3.StateHelpBox", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateSendMessage, "Ro3.StateSendMessage", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateMessageReceived, "Ro3.StateMessageReceived", ModeStateBase);
RO3_IMPLEMENT_RTTI(StateSendAchievements, "Ro3.StateSendAchievements", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(Common::StateFriendMatchInvitation, "Ro3.Common::StateFriendMatchInvitation", ModeStateBase);
RO3_IMPLEMENT_RTTI(Common::StateAcceptMatchInvitation, "Ro3.Common::StateAcceptMatchInvitation",
                   ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(Common::StateRefuseMatchInvitation, "Ro3.Common::StateRefuseMatchInvitation",
                   ModeStateNetworkStack);

namespace {

// Row colours: red for a refusal, green for an acceptance and for the inviter, white for a joined
// player who is a chat contact, grey for one who is not. Red also marks the countdown.
const ColorRGBA kRed(0.9f, 0.0f, 0.0f, 1.0f);
const ColorRGBA kGreen(0.14f, 0.7f, 0.27f, 1.0f);
const ColorRGBA kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBA kGrey(0.6f, 0.6f, 0.6f, 1.0f);

Profile* ActiveProfile()
{
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

StateMachine* OwnerOf(const StateMachineState* state)
{
    StateManager* manager = state->GetStateManager();
    return manager != nullptr ? manager->GetOwner() : nullptr;
}

// PopState names no state, so a caller must be sure that it is the one to go; StatePopup::Update
// asks IsActiveState first. Without an owner nothing happens.
void PopOwner(const StateMachineState* state)
{
    if (StateMachine* machine = OwnerOf(state))
        machine->PopState();
}

GuiText* FindText(GuiDialog* dialog, const String& id)
{
    return dialog != nullptr ? dynamic_cast<GuiText*>(dialog->FindElementById(id, false)) : nullptr;
}

void SetElementVisible(GuiDialog* dialog, const String& id, bool visible)
{
    GuiElement* element = dialog != nullptr ? dialog->FindElementById(id, false) : nullptr;
    if (element != nullptr)
        element->SetVisible(visible);
}

// The invitation's time to answer goes with its label once the answer no
// longer waits (withdrawn, accepted).
void HideCountdown(GuiDialog* dialog)
{
    SetElementVisible(dialog, "countdown", false);
    SetElementVisible(dialog, "countdown_title", false);
}

void SetTextFromKey(GuiDialog* dialog, const String& elementId, const String& key)
{
    std::wstring text;
    LookUpString(text, key);
    if (dialog != nullptr)
        dialog->SetElementText(elementId, text);
}

String Numbered(const char* base, int32_t number) { return String(base) + String(std::to_string(number).c_str()); }

} // namespace

// ---- StatePopup ----

StatePopup::StatePopup() : mDialogName("common_popup") {}

// There is one pending slot, so a second call before the texts are shown replaces the first.
void StatePopup::SetPending(const std::wstring& header, const std::wstring& line1, const std::wstring& line2)
{
    mHeader = header;
    mLine1 = line1;
    mLine2 = line2;
}

bool StatePopup::HasPending() const { return !mHeader.empty() || !mLine1.empty() || !mLine2.empty(); }

void StatePopup::ShowPending()
{
    GuiDialog* dialog = OpenDialog(mDialogName, 0, -1, false, true);
    if (dialog != nullptr) {
        mShown.push_back(ShownPopup{dialog, 0.0});
        // Nicknames and server texts are shown as they stand, never read as markup.
        SetPlainElementText(dialog, "header", mHeader);
        SetPlainElementText(dialog, "line1", mLine1);
        SetPlainElementText(dialog, "line2", mLine2);
        // An achievement's popup shows its icon beside the text.
        dialog->SetElementImage("img", mPendingImage);
    }
    // Emptied even when the dialog failed to open, or Update would try again every frame. Image
    // and dialog name return to their defaults so that the next popup does not inherit them.
    mHeader.clear();
    mLine1.clear();
    mLine2.clear();
    mPendingImage = String();
    mDialogName = "common_popup";
}

void StatePopup::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (HasPending())
        ShowPending();
}

void StatePopup::OnDeactivation(StateMachineState* next)
{
    // The stack closes the dialogs with the state.
    mShown.clear();
    ModeStateBase::OnDeactivation(next);
}

void StatePopup::Update(double frameTime)
{
    // Pending texts come first: they fill mShown, so the state does not pop itself in the same
    // frame in which a new popup arrives.
    if (HasPending())
        ShowPending();
    StateMachine* machine = OwnerOf(this);
    if (mShown.empty()) {
        if (machine != nullptr && machine->IsActiveState(this))
            machine->PopState();
    } else {
        for (auto it = mShown.begin(); it != mShown.end();) {
            // The age is tested before it grows, so a popup closes in the first update that finds
            // it at kPopupSeconds or more. The erase returns the next element, which is why only
            // the other branch advances.
            if (it->age >= kPopupSeconds) {
                CloseDialog(it->dialog, -1);
                it = mShown.erase(it);
            } else {
                it->age += frameTime;
                ++it;
            }
        }
    }
    ModeStateBase::Update(frameTime);
}

// Leaves the state on the stack; a later Update that finds nothing pending and the state active
// pops it.
void StatePopup::CloseAllPopups()
{
    for (const ShownPopup& popup : mShown)
        CloseDialog(popup.dialog, -1);
    mShown.clear();
}

// The header of an invitation popup is the inviter's nickname, as ShowPopups received it, and
// serves as the key for RemoveInvitation. It is read before the dialog is closed, while the text
// element still exists.
void StatePopup::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr || !(element->GetId() == "refuse")) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    GuiDialog* dialog = element->GetOwner();
    GuiText* header = FindText(dialog, "header");
    CommonModeBase* common = dynamic_cast<CommonModeBase*>(OwnerOf(this));
    if (header != nullptr && common != nullptr)
        common->RemoveInvitation(header->GetText());
    for (auto it = mShown.begin(); it != mShown.end(); ++it) {
        if (it->dialog == dialog) {
            mShown.erase(it);
            CloseDialog(dialog, -1);
            break;
        }
    }
}

// ---- StateHelpBox ----

void StateHelpBox::SetStateName(const String& name)
{
    mStateName = name;
    // The box counts as seen from the moment its name is set, before the dialog opens.
    if (Profile* profile = ActiveProfile())
        profile->MarkHelpBoxSeen(name);
}

void StateHelpBox::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    std::wstring help;
    std::wstring title;
    LookUpString(help, "dialog_help");
    // For the state name garage the keys are helpbox_garage_title and helpbox_garage, and the
    // heading is the general help word, a colon and the title.
    LookUpString(title, String("helpbox_") + mStateName + "_title");
    SetText("title", help + L": " + title);
    SetTextKey("text", String("helpbox_") + mStateName);
    SetTextKey("message", "helpbox_enable");
    GuiDialog* dialog = OpenMainDialog("helpbox", 1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3StateHelpBox: dialog 'helpbox' missing");
        return;
    }
    Profile* profile = ActiveProfile();
    mEnable = profile != nullptr ? profile->GetShowHelpBoxes() : true;
    dialog->SetButtonSelected("enable", mEnable);
}

void StateHelpBox::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == "enable") {
        // The choice is only kept in mEnable here; the profile gets it when okay is pressed.
        if (GuiButton* box = dynamic_cast<GuiButton*>(element))
            mEnable = box->IsSelected();
        return;
    }
    if (element != nullptr && element->GetId() == "okay") {
        CloseDialogByName("helpbox", -1);
        if (Profile* profile = ActiveProfile())
            profile->SetShowHelpBoxes(mEnable);
        PopOwner(this);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- StateSendMessage ----

void StateSendMessage::Send()
{
    // With an empty receiver or text no command is added, but the base Send still runs.
    if (!mReceiver.empty() && !mMessage.empty())
        AddCommand(new CommandSendMessage(this, mReceiver, mMessage));
    ModeStateNetworkStack::Send();
}

bool StateSendMessage::HandleEvent(Event* event)
{
    if (event != nullptr && event->IsDerived(PushEventMessageReceived::TYPE)) {
        const auto* pushed = static_cast<const PushEventMessageReceived*>(event);
        const int32_t type = pushed->GetMessageType();
        // A push of type 0 or 2 that names the receiver is taken as the answer and ends the
        // request through Okay; other pushes go to the base class.
        if (pushed->GetNick() == mReceiver && (type == 0 || type == 2)) {
            Okay();
            return true;
        }
    }
    return ModeStateNetworkStack::HandleEvent(event);
}

bool StateSendMessage::ShowWaitBox()
{
    // Must precede the base call, so that the cancel text is in place under this key when the wait
    // box is shown.
    SetTextKey("dialog_disconnect", "dialog_cancel");
    return ModeStateNetworkStack::ShowWaitBox();
}

void StateSendMessage::Cancel() { PopOwner(this); }

// ---- StateMessageReceived ----

void StateMessageReceived::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    std::wstring sender;
    // The template comes from the dialog stack. If it were "[username] writes" and the sender abc,
    // the line would read "abc writes"; the name is inserted as plain text, not as markup.
    if (GuiStack* stack = GetDialogStack())
        stack->GetText(sender, "clientmessage_sender");
    SetTextWithPlainValue("clientmessage_sender", sender, L"[username]", mSender);
    SetPlainText("clientmessage_message", mMessage);
    OpenMainDialog("clientmessage", -1, -1, true);
}

void StateMessageReceived::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == "okay") {
        PopOwner(this);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

// ---- StateSendAchievements ----

void StateSendAchievements::Send()
{
    Application* application = GetSystemApplication();
    AchievementManager* manager =
        application != nullptr ? dynamic_cast<AchievementManager*>(application->GetAchievementManager()) : nullptr;
    // The release gives up the smart pointer's ownership, and AddCommand receives the raw pointer.
    // Null means there is no manager or no command to send, and the state ends through Okay
    // without a request.
    ProtocolCommand* command = manager != nullptr ? manager->CreateSendCommand(this).release() : nullptr;
    if (command == nullptr) {
        Okay();
        return;
    }
    AddCommand(command);
    ModeStateNetworkStack::Send();
}

namespace Common {

// ---- StateAcceptMatchInvitation, StateRefuseMatchInvitation ----

void StateAcceptMatchInvitation::Send()
{
    if (!mInviter.empty())
        AddCommand(new CommandAcceptMatchInvitation(this, mInviter, mInventoryItemId, mType));
    ModeStateNetworkStack::Send();
}

void StateRefuseMatchInvitation::Send()
{
    if (!mInviter.empty())
        AddCommand(new CommandRefuseMatchInvitation(this, mInviter, mType));
    ModeStateNetworkStack::Send();
}

// ---- StateFriendMatchInvitation ----

CommonModeBase* StateFriendMatchInvitation::GetCommonMode() const
{
    // The state's own machine is asked first; if it is not a common mode, the application's is
    // used.
    if (CommonModeBase* owner = dynamic_cast<CommonModeBase*>(OwnerOf(this)))
        return owner;
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<CommonModeBase*>(application->GetCommonMode()) : nullptr;
}

// Without a link the result is 0, the value of a player who is no contact, so joined players
// appear grey.
int32_t StateFriendMatchInvitation::GetChatState(const std::wstring& nick)
{
    ChatPresenceLink* link = GetChatPresenceLink();
    return link != nullptr ? link->GetContactPresence(nick) : 0;
}

void StateFriendMatchInvitation::SetPlayerInfo(const std::vector<std::wstring>& players,
                                               const std::vector<int32_t>& states)
{
    mPlayers.clear();
    mPlayerStates.clear();
    mChatStates.clear();
    // Lists of unequal length cannot be paired, so the player list stays empty rather than give a
    // player someone else's state.
    if (players.size() != states.size()) {
        LogError("StateFriendMatchInvitation::SetPlayerInfo: unequal quantities");
        return;
    }
    for (size_t i = 0; i < players.size(); ++i) {
        // The inviter has row 0 and is left out here. With inviter A and players A, B, C the
        // vectors hold B and C. SetInviter must therefore have run first.
        if (players[i] == mInviter)
            continue;
        mPlayers.push_back(players[i]);
        mPlayerStates.push_back(states[i]);
        mChatStates.push_back(GetChatState(players[i]));
    }
}

void StateFriendMatchInvitation::SwapPlayers(int32_t index)
{
    const size_t a = static_cast<size_t>(index);
    // The test for a negative index is needed beside the range test: -1 converts to the largest
    // size_t, and adding 1 wraps to 0, which is below the size of a filled list.
    if (index < 0 || a + 1 >= mPlayers.size())
        return;
    std::swap(mPlayers[a], mPlayers[a + 1]);
    std::swap(mPlayerStates[a], mPlayerStates[a + 1]);
    std::swap(mChatStates[a], mChatStates[a + 1]);
}

// Sorts in both directions by turns, until a double pass swaps nothing or the bounds meet. C, B, A
// becomes B, A, C on the way up, which settles the top, and A, B, C on the way down, which settles
// the bottom. The comparison goes by character value, so Z sorts before a. An empty list gives
// high -1 and skips the loop.
void StateFriendMatchInvitation::SortPlayers()
{
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(mPlayers.size()) - 1;
    bool swapped = true;
    while (swapped && low < high) {
        swapped = false;
        for (int32_t i = low; i < high; ++i) {
            if (mPlayers[static_cast<size_t>(i)].compare(mPlayers[static_cast<size_t>(i) + 1]) > 0) {
                SwapPlayers(i);
                swapped = true;
            }
        }
        --high;
        for (int32_t i = high; i > low; --i) {
            if (mPlayers[static_cast<size_t>(i) - 1].compare(mPlayers[static_cast<size_t>(i)]) > 0) {
                SwapPlayers(i - 1);
                swapped = true;
            }
        }
        ++low;
    }
}

int32_t StateFriendMatchInvitation::FindPlayer(const std::wstring& nick) const
{
    for (size_t i = 0; i < mPlayers.size(); ++i)
        if (mPlayers[i] == nick)
            return static_cast<int32_t>(i);
    return -1;
}

void StateFriendMatchInvitation::RemovePlayer(int32_t index)
{
    mPlayers.erase(mPlayers.begin() + index);
    mPlayerStates.erase(mPlayerStates.begin() + index);
    mChatStates.erase(mChatStates.begin() + index);
}

GuiText* StateFriendMatchInvitation::GetCountdownElement() const { return FindText(GetMainDialog(), "countdown"); }

void StateFriendMatchInvitation::OnActivation(StateMachineState* previous)
{
    if (CommonModeBase* owner = dynamic_cast<CommonModeBase*>(OwnerOf(this)))
        if (StatePopup* popup = owner->GetPopup())
            popup->CloseAllPopups();
    // Being busy keeps CommonModeBase from releasing further queued invitations while this one is
    // open. OnDeactivation undoes it; both calls tell the chat program nothing.
    if (CommonModeBase* common = GetCommonMode())
        common->SetBusy(true, false);
    ModeStateBase::OnActivation(previous);
    mCounting = true;
    mAccepted = false;
    OpenMainDialog("background", -1, -1, true);
    GuiDialog* dialog = OpenDialog("friendmatch_received", -1, -1, true, true);
    // Later lookups of countdown, rows and buttons go through GetMainDialog, so it must be this
    // dialog and not the background.
    SetMainDialog(dialog);
    mCountdown = kDefaultCountdown;
    mRowCount = 0;
    if (dialog == nullptr) {
        LogError("StateCreateFriendMatch::OnActivation: failed to open dialog");
        return;
    }
    if (GuiText* countdown = GetCountdownElement()) {
        int minutes = 0;
        int seconds = 0;
        wchar_t tail = 0;
        const std::wstring& text = countdown->GetText();
        // The dialog's own text sets the time to answer: 02:30 gives 2 * 60 + 30 = 150 seconds.
        // The %c catches trailing characters, as 02:30x would make the count 3. Such text, a
        // missing part or 60 and more seconds leave the default.
        if (std::swscanf(text.c_str(), L"%d:%d%c", &minutes, &seconds, &tail) == 2 && minutes >= 0 &&
            seconds >= 0 && minutes < 1000 && seconds < 60)
            mCountdown = minutes * 60.0 + seconds;
        countdown->SetColor(kRed);
    }
    Array<GuiElement*> elements;
    dialog->CollectElements(GuiElement::TYPE, elements, false);
    for (int32_t i = 0; i < elements.GetQuantity(); ++i)
        if (elements[i]->MatchesId("friendmatch_received_line_rep") ||
            elements[i]->MatchesId("friendmatch_received_line_rep#"))
            ++mRowCount;
    SetElementVisible(dialog, "player_status0", false);
    // The title says who invites: the inviter's name is a player's, shown as it stands.
    std::wstring heading;
    if (GuiText* title = FindText(dialog, "title"); title != nullptr && LookUpString(heading, "friendmatch_received_heading"))
        title->SetTextWithPlainValue(heading, L"[username]", mInviter);
    if (GuiText* nick = FindText(dialog, "player_nick0")) {
        SetPlainElementText(dialog, "player_nick0", mInviter);
        nick->SetColor(kGreen);
    }
    if (ChatPresenceLink* link = GetChatPresenceLink())
        link->SetUpActionButton(dialog, "xmpp_action0", mInviter);
    SortPlayers();
    ShowPlayers();
}

void StateFriendMatchInvitation::OnDeactivation(StateMachineState* next)
{
    if (CommonModeBase* common = GetCommonMode())
        common->SetBusy(false, false);
    ModeStateBase::OnDeactivation(next);
}

void StateFriendMatchInvitation::ShowPlayers()
{
    GuiDialog* dialog = GetMainDialog();
    if (dialog == nullptr)
        return;
    ChatPresenceLink* link = GetChatPresenceLink();
    // Row 0 belongs to the inviter, so row 1 shows index 0. With mRowCount 4 there are three rows
    // for players: a fourth player is not shown, and two players leave row 3 hidden.
    for (int32_t row = 1; row < mRowCount; ++row) {
        const size_t index = static_cast<size_t>(row - 1);
        const String nickId = Numbered("player_nick", row);
        const String statusId = Numbered("player_status", row);
        const String actionId = Numbered("xmpp_action", row);
        if (index < mPlayers.size()) {
            SetElementVisible(dialog, nickId, true);
            if (GuiText* nick = FindText(dialog, nickId)) {
                SetPlainElementText(dialog, nickId, mPlayers[index]);
                switch (mPlayerStates[index]) {
                case 1:
                    nick->SetColor(mChatStates[index] != 0 ? kWhite : kGrey);
                    break;
                case 2:
                    nick->SetColor(kGreen);
                    break;
                case 3:
                    nick->SetColor(kRed);
                    break;
                default:
                    break;
                }
            }
            SetElementVisible(dialog, statusId, mChatStates[index] == 2);
            if (link != nullptr)
                link->SetUpActionButton(dialog, actionId, mPlayers[index]);
        } else {
            SetElementVisible(dialog, nickId, false);
            SetElementVisible(dialog, statusId, false);
            SetElementVisible(dialog, actionId, false);
        }
    }
}

// Closes the invitation for answers but leaves the dialog open to tell why. With mCounting false
// the countdown stands still, pushes go to the base class, and the abort button, now labelled with
// the cancel text, only pops the state.
void StateFriendMatchInvitation::EndInvitation(const char* textKey)
{
    mCounting = false;
    GuiDialog* dialog = GetMainDialog();
    SetTextFromKey(dialog, "text", textKey);
    if (dialog != nullptr) {
        dialog->SetButtonDisabled("shop", true);
        dialog->SetButtonDisabled("accept", true);
    }
    SetTextFromKey(dialog, "abort", "dialog_cancel");
}

void StateFriendMatchInvitation::Update(double frameTime)
{
    // Acceptance stops the clock but not mCounting, because HandleEvent must still follow the
    // other players and the start of the match.
    if (mCounting && !mAccepted) {
        mCountdown -= frameTime;
        GuiText* countdown = GetCountdownElement();
        if (mCountdown > 0.0) {
            // Fractions are cut off: 90.7 becomes 90 and shows as 01:30. Parsed times stay under
            // 1000 minutes, so at most 999:59, six characters, goes into the buffer.
            const int32_t whole = static_cast<int32_t>(mCountdown);
            wchar_t text[16];
            std::swprintf(text, 16, L"%02d:%02d", whole / 60, whole % 60);
            if (countdown != nullptr)
                countdown->SetText(text, true);
        } else {
            // EndInvitation must come before the refusal: it clears mCounting, so this branch runs
            // once and OnStatePopped leaves the dialog with its timeout text open when the refusal
            // is done.
            EndInvitation("friendmatch_received_text_timeout");
            if (countdown != nullptr)
                countdown->SetText(L"00:00", kRed, true);
            if (CommonModeBase* common = GetCommonMode())
                common->RefuseMatchInvitation(mInviter, 1);
        }
    }
    ModeStateBase::Update(frameTime);
}

bool StateFriendMatchInvitation::HandleEvent(Event* event)
{
    // Once the invitation has ended, no push changes the rows or starts a match.
    if (event == nullptr || !mCounting)
        return ModeStateBase::HandleEvent(event);
    const bool friendMatch = event->IsDerived(PushEventFriendMatchBase::TYPE);
    if (friendMatch && static_cast<PushEventFriendMatchBase*>(event)->GetInviter() != mInviter)
        return ModeStateBase::HandleEvent(event);
    const bool removed = event->IsDerived(PushEventPlayerRemoved::TYPE);
    const std::wstring removedNick = removed ? static_cast<PushEventPlayerRemoved*>(event)->GetNick() : L"";
    std::wstring own;
    if (Profile* profile = ActiveProfile())
        own = profile->GetNickname();
    // Withdrawal by the inviter and removal of the own player end alike. No refusal is sent,
    // unlike after a timeout.
    if (event->IsDerived(PushEventInvitationCancelled::TYPE) || (removed && removedNick == own)) {
        EndInvitation("friendmatch_received_text_canceled");
        HideCountdown(GetMainDialog());
        ShowPlayers();
        return true;
    }
    if (event->IsDerived(PushEventPlayerJoined::TYPE)) {
        const std::wstring& nick = static_cast<PushEventPlayerJoined*>(event)->GetNick();
        mPlayers.push_back(nick);
        mPlayerStates.push_back(1);
        mChatStates.push_back(GetChatState(nick));
        SortPlayers();
        ShowPlayers();
        return true;
    }
    if (removed) {
        const int32_t index = FindPlayer(removedNick);
        if (index >= 0)
            RemovePlayer(index);
        ShowPlayers();
        return true;
    }
    const bool accepted = event->IsDerived(PushEventInvitationAccepted::TYPE);
    if (accepted || event->IsDerived(PushEventInvitationRefused::TYPE)) {
        const std::wstring nick = accepted ? static_cast<PushEventInvitationAccepted*>(event)->GetNick()
                                           : static_cast<PushEventInvitationRefused*>(event)->GetNick();
        const int32_t index = FindPlayer(nick);
        // A nickname not in the list, such as the inviter's, which SetPlayerInfo drops, changes no
        // state, yet the push is consumed.
        if (index >= 0)
            mPlayerStates[static_cast<size_t>(index)] = accepted ? 2 : 3;
        ShowPlayers();
        return true;
    }
    if (event->IsDerived(PushEventCreateMatch::TYPE)) {
        auto* push = static_cast<QelPushEvent*>(event);
        std::wstring inviter;
        // A push that names no inviter is taken as belonging to this invitation; only a different
        // name turns it away.
        if (push->GetValue("inviter", inviter) && inviter != mInviter)
            return ModeStateBase::HandleEvent(event);
        // If reading fails, StartMatch still runs and closes the dialog, but it starts no race.
        mHasCreatedMatch = CreatedMatch::Read(*push, mCreatedMatch);
        if (mHasCreatedMatch)
            mTrackId = mCreatedMatch.trackId;
        StartMatch();
        return true;
    }
    return ModeStateBase::HandleEvent(event);
}

void StateFriendMatchInvitation::OnGuiEvent(GuiElement* element)
{
    if (element != nullptr && element->GetId() == "abort") {
        // While the invitation runs, abort only asks for a refusal; the dialog closes in
        // OnStatePopped once that request ends without an error. After the end there is nothing
        // left to refuse.
        if (mCounting) {
            if (CommonModeBase* common = GetCommonMode())
                common->RefuseMatchInvitation(mInviter, 1);
        } else {
            PopOwner(this);
        }
        return;
    }
    if (element != nullptr && element->GetId() == "accept") {
        if (CommonModeBase* common = GetCommonMode())
            common->AcceptMatchInvitation(mInviter, -1, 1);
        return;
    }
    ModeStateBase::OnGuiEvent(element);
}

void StateFriendMatchInvitation::OnStatePopped(StateMachineState* popped)
{
    const ModeStateNetwork* request = dynamic_cast<const ModeStateNetwork*>(popped);
    // After a shown error nothing changes here, so the player can press accept or abort again.
    if (request == nullptr || request->IsErrorShown())
        return;
    // The dialog stays open after acceptance and waits for the push that creates the match.
    if (popped->IsDerived(StateAcceptMatchInvitation::TYPE)) {
        mAccepted = true;
        GuiDialog* dialog = GetMainDialog();
        HideCountdown(dialog);
        if (dialog != nullptr) {
            dialog->SetButtonDisabled("shop", true);
            dialog->SetButtonDisabled("accept", true);
        }
    } else if (popped->IsDerived(StateRefuseMatchInvitation::TYPE) && mCounting) {
        PopOwner(this);
    }
}

void StateFriendMatchInvitation::StartMatch()
{
    PopOwner(this);
    Application* application = GetSystemApplication();
    AppConfig* config = application != nullptr ? application->GetAppConfig() : nullptr;
    Profile* profile = ActiveProfile();
    if (profile == nullptr)
        return;
    if (config != nullptr)
        profile->SetTrack(config->GetTrackName(mTrackId));
    profile->SetSelectedMode(1);
    // The match the server started is raced at once, under its id, as the
    // inviter races it.
    if (mHasCreatedMatch && application != nullptr)
        application->StartFriendMatchRace(mCreatedMatch.trackId, mCreatedMatch.weatherId, mCreatedMatch.matchId);
    // Cleared so that a later invitation cannot start this match again.
    mHasCreatedMatch = false;
}

} // namespace Common
} // namespace Ro3
