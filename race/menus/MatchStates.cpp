/*
 * Sends the player's match decisions to the server, one command per state, and decides where the
 * race mode goes afterwards. The five sender states get their GetMode, ShowWaitBox and Send from
 * one macro and differ in the command they create and in how Cancel and Okay leave. Send adds the
 * command that CreateCommand makes and then runs the base class's Send. A Cancel goes through
 * MatchSenderDisconnect, which cancels the protocol and has the mode show StateBadConnection. That
 * box's okay button leads to the next state it holds or, without one, out of the race to the main
 * menu.
 */
#include "race/menus/MatchStates.h"

#include "app/modes/StateMachine.h"
#include "core/system/Log.h"
#include "gui/elements/GuiElement.h"
#include "net/commands/MatchCommands.h"
#include "net/protocol/Protocol.h"
#include "race/base/RaceModeBase.h"
#include "race/menus/RaceMenuSupport.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StateReadyMatch, "Ro3::Race.StateReadyMatch", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateRefuseMatch, "Ro3::Race.StateRefuseMatch", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateLeaveMatch, "Ro3::Race.StateLeaveMatch", ModeStateNetworkStack);
RO3_IMPLEMENT_RTTI(StateSurrenderMatch, "Ro3::Race.StateSurrenderMatch", ModeStateNetworkStack);
// The base class goes with the pop argument in Cancel: the four stack states above are popped,
// while this one passes false and is left by a plain change of state.
RO3_IMPLEMENT_RTTI(StateSendMatch, "Ro3::Race.StateSendMatch", ModeStateNetwork);
RO3_IMPLEMENT_RTTI(StateBadConnection, "Ro3::Race.StateBadConnection", ModeStateBase);

namespace {

const char* const kMatchDisconnected = "message_network_disconnected";

// Pops the sender, then the bad-connection box with the next state.
void MatchSenderDisconnect(ModeStateNetwork* state, RaceModeBase* mode, bool pop, StateMachineState* next)
{
    // Comes before the check of the mode, so the protocol is cancelled even when the state has no
    // race mode.
    if (Protocol* protocol = RaceMenuProtocol())
        protocol->Cancel();
    if (mode == nullptr)
        return;
    // The pop must come before the change, or it would take off whatever state is on top by then.
    // The mode is a parameter, so nothing is read from the sender once it is popped.
    if (pop)
        mode->PopState();
    (void)state;
    mode->ChangeToBadConnection(kMatchDisconnected, next);
}

} // namespace

// Base must be the class's direct base, as both methods end in its version. The button text is set
// before the base shows the wait box, and the command is added before the base sends.
// CreateCommand is virtual, so a subclass can send a command of its own through the same Send.
#define RO3_MATCH_SENDER_DEFINE(Name, Base)                                                                \
    RaceModeBase* Name::GetMode() const { return RaceMenuMode(this); }                                     \
    bool Name::ShowWaitBox()                                                                               \
    {                                                                                                      \
        SetTextKey("dialog_cancel", "dialog_disconnect");                                                  \
        return Base::ShowWaitBox();                                                                        \
    }                                                                                                      \
    void Name::Send()                                                                                      \
    {                                                                                                      \
        AddCommand(CreateCommand());                                                                       \
        Base::Send();                                                                                      \
    }

RO3_MATCH_SENDER_DEFINE(StateReadyMatch, ModeStateNetworkStack)
RO3_MATCH_SENDER_DEFINE(StateRefuseMatch, ModeStateNetworkStack)
RO3_MATCH_SENDER_DEFINE(StateLeaveMatch, ModeStateNetworkStack)
RO3_MATCH_SENDER_DEFINE(StateSurrenderMatch, ModeStateNetworkStack)
RO3_MATCH_SENDER_DEFINE(StateSendMatch, ModeStateNetwork)
#undef RO3_MATCH_SENDER_DEFINE

// ---- ready, refuse, leave: pop when answered; a cancel is a lost connection

ProtocolCommand* StateReadyMatch::CreateCommand() { return new CommandReady(this, GetMatchSettings()); }
// A null next state makes okay in the bad-connection box lead to the main menu; refuse and leave
// do the same.
void StateReadyMatch::Cancel() { MatchSenderDisconnect(this, GetMode(), true, nullptr); }

ProtocolCommand* StateRefuseMatch::CreateCommand() { return new CommandRefuseMatch(this); }
void StateRefuseMatch::Cancel() { MatchSenderDisconnect(this, GetMode(), true, nullptr); }

ProtocolCommand* StateLeaveMatch::CreateCommand()
{
    LogInfo("Ro3StateLeaveMatch: sending leave match!");
    return new CommandLeaveMatch(this);
}
void StateLeaveMatch::Cancel() { MatchSenderDisconnect(this, GetMode(), true, nullptr); }

// ---- surrender and send: the match-finished push event ends them

String StateSurrenderMatch::GetGameEventData() const
{
    // Runs when no subclass supplies the event data. The error is only logged: CreateCommand still
    // builds the surrender command, with an empty string.
    LogError("Ro3StateSurrenderMatch::GetGameEventData(): game event stream is empty or function not overwritten");
    return String();
}

ProtocolCommand* StateSurrenderMatch::CreateCommand() { return new CommandSurrenderMatch(this, GetGameEventData()); }

void StateSurrenderMatch::Cancel()
{
    RaceModeBase* mode = GetMode();
    // The finished state is fetched while this state is still on the stack, as the arguments are
    // evaluated before the call pops it. Okay in the box then leads there and not to the main
    // menu.
    MatchSenderDisconnect(this, mode, true, mode != nullptr ? mode->GetStateFinished() : nullptr);
}

void StateSurrenderMatch::Okay()
{
    RaceModeBase* mode = GetMode();
    if (mode == nullptr)
        return;
    // The mode is kept in a local because GetMode finds it through this state's manager, and the
    // state has left the stack when ChangeToFinished runs.
    mode->PopState();
    mode->ChangeToFinished();
}

ProtocolCommand* StateSendMatch::CreateCommand()
{
    return new CommandSendMatch(this, GetMatchData(), GetGameEventData());
}

void StateSendMatch::Cancel()
{
    RaceModeBase* mode = GetMode();
    MatchSenderDisconnect(this, mode, false, mode != nullptr ? mode->GetStateFinished() : nullptr);
}

void StateSendMatch::Okay()
{
    if (RaceModeBase* mode = GetMode())
        mode->ChangeToFinished();
}

// ---- StateBadConnection

StateBadConnection::StateBadConnection() : mNextState(nullptr) {}

RaceModeBase* StateBadConnection::GetMode() const { return RaceMenuMode(this); }

void StateBadConnection::OnActivation(StateMachineState* previous)
{
    ModeStateBase::OnActivation(previous);
    if (RaceModeBase* mode = GetMode())
        mode->ReleaseHud();
    // An empty key leaves the message text as it is. The key is set before the dialog opens.
    if (!mMessage.IsEmpty())
        SetTextKey("messagebox_message", mMessage);
    OpenMainDialog("messagebox", -1, -1, true);
}

void StateBadConnection::OnGuiEvent(GuiElement* element)
{
    RaceModeBase* mode = GetMode();
    if (element == nullptr || mode == nullptr || element->GetId() != "okay") {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    // With a next state the stack is not unwound and the protocol is not shut down here; both
    // happen only on the way to the main menu.
    if (mNextState != nullptr) {
        mode->ChangeState(mNextState);
        return;
    }
    // Popping until the stack is empty can take this state off too, so the lines after the loop
    // use the local mode and free functions, not members.
    while (mode->GetTopState() != nullptr)
        mode->PopState();
    mode->OnLeaveToMenu();
    if (Protocol* protocol = RaceMenuProtocol())
        protocol->Shutdown();
    mode->OpenMainMenu();
}

} // namespace Ro3
