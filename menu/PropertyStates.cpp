/*
 * Carries out the menu's exchanges with the server about named properties and about creating a
 * match. Each state queues its commands in Send and then calls its base class's Send; answers come
 * back through ResponseOkay, while a created match arrives as a push event in HandleEvent. Both
 * match states keep a clone of that match before they leave, so that whoever sees them popped can
 * still read it. The acquire wait drives itself from Update, which polls until the push arrives,
 * and cancelling it leads on to the un-acquire state.
 */
#include "menu/PropertyStates.h"

#include "app/application/Application.h"
#include "app/application/CommonModeAccess.h"
#include "app/modes/StateMachine.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/text/GuiText.h"
#include "menu/LoginStates.h"
#include "menu/MenuModeBase.h"
#include "net/commands/AccountCommands.h"
#include "net/commands/MatchCommands.h"
#include "net/commands/TournamentCommands.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/PushEvents.h"
#include "profile/store/Profile.h"

#include <cmath>
#include <cwchar>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateGetProperty, "Ro3.StateGetProperty", ModeStateNetworkMix);
RO3_IMPLEMENT_RTTI(StateAcquire, "Ro3.StateAcquire", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateUnAcquire, "Ro3.StateUnAcquire", ModeStateNetworkStack);

namespace {

// Null when the state has no manager or when the manager's owner is no menu, so callers must check
// the result.
MenuModeBase* PropertyStateMenu(const StateMachineState* state)
{
    StateManager* manager = state != nullptr ? state->GetStateManager() : nullptr;
    return manager != nullptr ? dynamic_cast<MenuModeBase*>(manager->GetOwner()) : nullptr;
}

// Tells the common mode whether the player waits for a match.
void SetMatchBusy(const StateMachineState* state, bool busy)
{
    MenuModeBase* menu = PropertyStateMenu(state);
    CommonModeAccess* common = menu != nullptr ? menu->GetCommonMode() : nullptr;
    if (common != nullptr)
        common->SetRacing(busy, true);
}

} // namespace

// ---- StateGetProperty

void StateGetProperty::OnDeactivation(StateMachineState* next)
{
    // AddPropertyName appends, so names left over here would be asked for again in the next
    // activation.
    mNames.clear();
    ModeStateNetwork::OnDeactivation(next);
}

void StateGetProperty::Send()
{
    if (mNames.empty())
        AddCommand(new CommandGetProperty(this, String()));
    for (const String& name : mNames)
        AddCommand(new CommandGetProperty(this, name));
    ModeStateNetworkMix::Send();
}

void StateGetProperty::ResponseOkay(ProtocolCommand* command)
{
    auto* answer = dynamic_cast<CommandGetProperty*>(command);
    Profile* profile = Menu::RunningActiveProfile();
    // Answers to other commands, and answers that come while no profile is active, are dropped.
    if (answer == nullptr || profile == nullptr)
        return;
    std::vector<Profile::KeyValue> list;
    // An answer can carry a single pair in its controls, a list of properties or both. The single
    // pair goes first, and the profile gets all of them in one call.
    if (!answer->GetControls().name.IsEmpty())
        list.emplace_back(answer->GetControls().name, answer->GetControls().value);
    const PropertyArray& properties = answer->GetProperties();
    for (int32_t i = 0; i < properties.GetQuantity(); ++i)
        list.emplace_back(properties[i].name, properties[i].value);
    profile->SetPropertyList(list);
}

// ---- StateAcquire

bool StateAcquire::ShowWaitBox()
{
    // The texts are reset before the dialog opens, so a new wait starts without an old server
    // message and with the clock at 00:00.
    SetText("acquire_servermessage", std::wstring());
    SetText("acquire_time", FormatWaitTime(0.0));
    mWaited = 0.0;
    // A match kept from an earlier wait must not pass for the result of this one.
    mMatch = nullptr;
    GuiDialog* dialog = OpenMainDialog("acquire", 1, -1, true);
    if (dialog == nullptr) {
        LogInfo("Ro3CommonStates: StateAcquire: dialog 'acquire' missing");
        return false;
    }
    std::wstring text;
    if (LookUpString(text, GetTransferKey()))
        dialog->SetElementText("message", text, GuiText::TYPE);
    // Set only once the box is open, so a missing dialog leaves the common mode as it was. Cancel
    // takes it back.
    SetMatchBusy(this, true);
    return true;
}

void StateAcquire::Send()
{
    // Only the first batch of a wait selects the Cup; the polls after it
    // carry the authorization alone.
    if (!mTracks.IsEmpty())
        AddCommand(new CommandSelectQuickTournament(this, mTracks));
    mTracks = String();
    ModeStateNetworkStack::Send();
}

std::wstring StateAcquire::FormatWaitTime(double seconds)
{
    // Negative times, NaN and infinity count as 0; casting the last two to long would be
    // undefined. 187.9 seconds become 187, and 187 / 60 = 3 with 187 % 60 = 7 gives 03:07. From
    // 100 minutes on, the minutes take three digits.
    const long whole = std::isfinite(seconds) && seconds > 0.0 ? static_cast<long>(seconds) : 0;
    wchar_t text[32];
    std::swprintf(text, 32, L"%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

void StateAcquire::Update(double frameTime)
{
    // The clock tells the player how long he has waited so far.
    if (std::isfinite(frameTime) && frameTime > 0.0)
        mWaited += frameTime;
    if (GuiDialog* dialog = GetMainDialog())
        dialog->SetElementText("time", FormatWaitTime(mWaited), GuiText::TYPE);
    // The server reaches the player only with the answer to one of his
    // requests: while he waits with nothing on its way, the state asks for
    // its pushes (a batch of the session's authorization alone) every
    // kPollSeconds, so that the match made for him arrives.
    NetworkHost* host = GetNetworkHost();
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    // The interval counts idle time only: it starts over while there is no box, an answer is due,
    // an error is shown or the network is busy.
    if (GetMainDialog() == nullptr || IsAnswerPending() || IsErrorShown() ||
        (network != nullptr && network->IsBusy())) {
        mPollWait = 0.0;
    } else {
        if (std::isfinite(frameTime) && frameTime > 0.0)
            mPollWait += frameTime;
        if (mPollWait >= kPollSeconds) {
            mPollWait = 0.0;
            Send();
        }
    }
    ModeStateBase::Update(frameTime);
}

bool StateAcquire::HandleEvent(Event* event)
{
    if (auto* created = dynamic_cast<PushEventCreateMatch*>(event)) {
        // The match is stored before the pop, so it is ready when the state below looks for it.
        mMatch = created->Clone();
        if (StateMachine* machine = GetOwnerMachine())
            machine->PopState();
        return true;
    }
    return ModeStateNetwork::HandleEvent(event);
}

void StateAcquire::Cancel()
{
    // With an error on show the cancel takes the inherited way; otherwise the wait itself is given
    // up through the un-acquire state.
    if (IsErrorShown()) {
        ModeStateNetworkStack::Cancel();
        return;
    }
    if (MenuModeBase* menu = PropertyStateMenu(this))
        menu->GoToUnAcquire();
    SetMatchBusy(this, false);
}

bool StateAcquire::BadConnection()
{
    Okay();
    return false;
}

// ---- StateUnAcquire

bool StateUnAcquire::ShowWaitBox()
{
    mMatch = nullptr;
    // ShowNetworkError may have changed this text to the give-up wording in an earlier activation,
    // so it is put back before the box opens.
    SetTextKey("dialog_cancel", "dialog_disconnect");
    return ModeStateNetworkStack::ShowWaitBox();
}

void StateUnAcquire::Send()
{
    AddCommand(new CommandUnacquireMatch(this));
    ModeStateNetworkStack::Send();
}

void StateUnAcquire::ResponseOkay(ProtocolCommand* command)
{
    if (dynamic_cast<CommandUnacquireMatch*>(command) != nullptr)
        Okay();
}

void StateUnAcquire::ShowNetworkError(ProtocolCommand* command)
{
    // The token is changed before the inherited error display runs, so the new wording is in place
    // by then.
    if (dynamic_cast<CommandUnacquireMatch*>(command) != nullptr && command->GetErrorCode() == kGiveUpError)
        SetTextKey("dialog_cancel", "dialog_giveup");
    ModeStateNetworkStack::ShowNetworkError(command);
}

void StateUnAcquire::ResponseDone()
{
    StateMachine* machine = GetOwnerMachine();
    if (machine != nullptr && machine->GetTopState() == this)
        ModeStateNetworkStack::ResponseDone();
}

bool StateUnAcquire::HandleEvent(Event* event)
{
    // A match created before the request was answered ends the state at once, without waiting for
    // that answer.
    if (auto* created = dynamic_cast<PushEventCreateMatch*>(event)) {
        mMatch = created->Clone();
        Okay();
        return true;
    }
    return ModeStateNetwork::HandleEvent(event);
}

void StateUnAcquire::Cancel()
{
    ModeStateNetworkStack::Cancel();
    Application::ShowBadConnection(1);
}

bool StateUnAcquire::BadConnection()
{
    // A lost connection ends the state through Okay, just as the server's answer does.
    Okay();
    return false;
}

} // namespace Ro3
