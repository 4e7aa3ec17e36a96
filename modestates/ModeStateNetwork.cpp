/*
 * Carries a server request from the wait box to the change of state. Activation opens the box and
 * calls Send, which either flushes the queued commands or first opens the connection and is called
 * again once that is up. HandleEvent then sorts the answers into command results and the end of
 * the batch, while Update runs the clock for an answer that does not come. The steps share
 * mBoxName, which is both the dialog id and the prefix of its text tokens, so it must be set
 * before the texts, and the texts before the box opens.
 */
#include "modestates/ModeStateNetwork.h"

#include "app/modes/StateMachine.h"
#include "app/modes/StateManager.h"
#include "app/application/SessionErrors.h"
#include "app/system/System.h"
#include "core/system/Log.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiElement.h"
#include "modestates/UpdaterHandOver.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/ProtocolCommand.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ModeStateNetwork, "Ro3.ModeStateNetwork", ModeStateBase);
RO3_IMPLEMENT_RTTI(ModeStateNetworkStack, "Ro3.ModeStateNetworkStack", ModeStateNetwork);
RO3_IMPLEMENT_RTTI(ModeStateNetworkMix, "Ro3.ModeStateNetworkMix", ModeStateNetwork);

// For the line '"a b" -x' the closing quote is at 4, the search resumes at 5, and the arguments
// are ' -x' with their leading space. Unquoted, 'a b -x' is cut at the first blank and gives ' b
// -x'.
String BuildUpdaterCommandLine(const std::string& updaterPath, const String& programCommandLine)
{
    const std::string line = programCommandLine.GetText();
    size_t position = line.find_first_not_of(" \t");
    if (position != std::string::npos) {
        // The program's path, quoted or not, is the first token.
        if (line[position] == '"') {
            const size_t close = line.find('"', position + 1);
            // With no closing quote the whole line counts as the path, so no arguments are passed
            // on.
            position = close == std::string::npos ? line.size() : close + 1;
        }
        position = line.find_first_of(" \t", position);
    }
    const std::string arguments = position == std::string::npos ? std::string() : line.substr(position);
    return UpdaterHandOver::BuildExitProcess(updaterPath, arguments);
}

ModeStateNetwork::ModeStateNetwork()
    : mCancelState(nullptr), mNextState(nullptr), mMovesDone(0), mErrorShown(false), mFinishOnDone(true),
      mAnswerPending(false), mTimedOut(false), mAnswerWait(0.0)
{
}

// Null also when the system's protocol is of another type, so callers test the result before use.
Protocol* ModeStateNetwork::GetProtocol()
{
    System* system = GetSystem();
    return system != nullptr ? dynamic_cast<Protocol*>(system->GetProtocol()) : nullptr;
}

StateMachine* ModeStateNetwork::GetOwnerMachine() const
{
    StateManager* manager = GetStateManager();
    return manager != nullptr ? manager->GetOwner() : nullptr;
}

void ModeStateNetwork::OnActivation(StateMachineState* previous)
{
    // The next and cancel states are left alone here, since a derived state has set them before
    // this call. The wait box has to follow the base activation, which closes all dialogs.
    mMovesDone = 0;
    mErrorShown = false;
    mAnswerPending = false;
    mTimedOut = false;
    ModeStateBase::OnActivation(previous);
    if (ShowWaitBox())
        Send();
}

void ModeStateNetwork::OnDeactivation(StateMachineState* next)
{
    // Retry can restart the state through here, so a derived activation has to set both states
    // again each time it runs.
    mCancelState = nullptr;
    mNextState = nullptr;
    mAnswerPending = false;
    mTimedOut = false;
    CloseAllDialogs();
    ModeStateBase::OnDeactivation(next);
}

void ModeStateNetwork::SetNextStates(StateMachineState* next, StateMachineState* cancel)
{
    if (next != nullptr)
        mNextState = next;
    if (cancel != nullptr)
        mCancelState = cancel;
}

void ModeStateNetwork::OnServerAnswer() { CloseNetworkBox(); }

// With the box name "networkbox" the token is "networkbox_message". Token texts reach dialogs
// opened afterwards, so a box already on screen keeps its old message.
void ModeStateNetwork::SetMessageText(const std::wstring& text)
{
    SetPlainText(mBoxName + "_message", PlayerErrorText(text));
}

// As the main dialog, the new box replaces the one before it, so an error box takes the place of
// the wait box.
void ModeStateNetwork::OpenNetworkBox() { OpenMainDialog(mBoxName, 1, -1, true); }

bool ModeStateNetwork::ShowWaitBox()
{
    mBoxName = GetNetworkBoxName();
    const String key = GetTransferKey();
    if (!key.IsEmpty())
        SetTextKey(mBoxName + "_message", key);
    OpenNetworkBox();
    return true;
}

bool ModeStateNetwork::CloseNetworkBox()
{
    // The search goes by the current name, so a caller that switches to another box must close the
    // old one before it changes mBoxName.
    GuiDialog* box = mBoxName.IsEmpty() ? nullptr : FindDialog(mBoxName);
    if (box == nullptr)
        return false;
    CloseDialog(box, -1);
    return true;
}

void ModeStateNetwork::ShowNetworkError(ProtocolCommand* command)
{
    // While this flag is set, ResponseDone does not move on and later failures of the batch open
    // no further box. If the second and third of three commands fail, the player sees the second
    // one's error.
    mErrorShown = true;
    // The game's protocol allows no retry of a failed command.
    mBoxName = GetNetworkBoxName();
    Protocol* protocol = GetProtocol();
    if (command != nullptr) {
        std::wstring text;
        String key;
        // Kind 1 gives server text, shown without markup; kind 2 gives a string-table key. With
        // another kind the message token is not set here.
        const int32_t kind = protocol != nullptr ? protocol->GetErrorText(command, text, key) : 0;
        if (kind == 1)
            SetPlainText(mBoxName + "_message", text);
        else if (kind == 2)
            SetTextKey(mBoxName + "_message", key);
        // The retry button gets the update label because OnGuiEvent starts the updater for it in
        // this case.
        if (protocol != nullptr && protocol->IsVersionInvalid())
            SetTextKey(mBoxName + "_retry", "dialog_update");
    } else {
        SetTextKey(mBoxName + "_message", "message_network_error");
    }
    OpenNetworkBox();
}

void ModeStateNetwork::Send()
{
    Protocol* protocol = GetProtocol();
    if (protocol == nullptr)
        return;
    // Only an open connection flushes at once. In the other cases the commands wait in the queue
    // until OnConnectionOpened calls Send again.
    if (protocol->IsClosed()) {
        protocol->Open(1);
    } else if (protocol->IsClosing() || protocol->IsOpening()) {
        // The opened event sends.
    } else if (protocol->IsOpen()) {
        // The answer clock starts with the flush, so time spent connecting does not count against
        // the limit. The flags are set before Flush so that they cannot overwrite what an event
        // raised during it has changed.
        mMovesDone = 0;
        mErrorShown = false;
        mTimedOut = false;
        mAnswerPending = true;
        mAnswerWait = 0.0;
        protocol->Flush(this);
    } else if (protocol->IsBadConnection()) {
        protocol->Shutdown();
        protocol->Open(1);
    }
}

void ModeStateNetwork::AddCommand(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    // The caller gives the command away: it is queued, or deleted when there is no protocol, so
    // the pointer must not be used after this call on the assumption that it still exists.
    command->SetOwner(this);
    if (Protocol* protocol = GetProtocol())
        protocol->QueueCommand(command);
    else
        delete command;
}

bool ModeStateNetwork::HandleEvent(Event* event)
{
    if (event == nullptr)
        return false;
    Protocol* protocol = GetProtocol();
    // The protocol sees the event first. One it takes is treated like the end of the batch and
    // goes on to the finish step below.
    const bool taken = protocol != nullptr && protocol->OnServerData(event, this);
    if (taken || event->IsDerived(ProtocolResponseDoneEvent::TYPE))
        mAnswerPending = false;
    if (!taken && !event->IsDerived(ProtocolResponseDoneEvent::TYPE)) {
        // Single responses are tested before the general protocol event, which is returned as
        // unhandled. A response does not stop the answer clock.
        if (event->IsDerived(ProtocolResponseEvent::TYPE)) {
            if (ProtocolCommand* command = static_cast<ProtocolResponseEvent*>(event)->GetCommand())
                OnCommandResponse(command);
            return true;
        }
        if (event->IsDerived(ProtocolEvent::TYPE))
            return false;
        return ModeStateBase::HandleEvent(event);
    }
    // With the flag off, the event is still consumed but the state stays, and moving on is left to
    // the derived state.
    if (mFinishOnDone)
        ResponseDone();
    return true;
}

void ModeStateNetwork::Update(double frameTime)
{
    if (mAnswerPending && frameTime > 0.0) {
        // A frame of 8 s adds 0.5 s, so the 30 s limit takes at least 60 counted updates to reach.
        mAnswerWait += frameTime < kMostCountedFrameSeconds ? frameTime : kMostCountedFrameSeconds;
        const double limit = GetAnswerTimeLimit();
        if (limit > 0.0 && mAnswerWait >= limit)
            OnAnswerTimeLimit();
    }
    ModeStateBase::Update(frameTime);
}

void ModeStateNetwork::OnAnswerTimeLimit()
{
    // Cleared first so that the limit fires once per request.
    mAnswerPending = false;
    LogWarning("%s: no answer from the server within %.0f s, the request is given up", GetType().GetName(),
               GetAnswerTimeLimit());
    // A late answer must not arrive after the player chose.
    if (Protocol* protocol = GetProtocol())
        protocol->Cancel();
    // This must come before mBoxName changes, or the wait box would no longer be found by its
    // name.
    CloseNetworkBox();
    mErrorShown = true;
    mTimedOut = true;
    mBoxName = "networkbox_retry";
    SetTextKey(mBoxName + "_message", "message_network_retry");
    if (OpenMainDialog(mBoxName, 1, -1, true) != nullptr)
        return;
    // A GUI without the retry box asks in the network box.
    mBoxName = GetNetworkBoxName();
    // The message is set a second time because its token carries the name of the box.
    SetTextKey(mBoxName + "_message", "message_network_retry");
    OpenNetworkBox();
}

// A success is reported even after an earlier command of the batch has failed.
void ModeStateNetwork::OnCommandResponse(ProtocolCommand* command)
{
    if (!command->IsFailed())
        ResponseOkay(command);
    else if (!IsErrorShown())
        ShowNetworkError(command);
}

void ModeStateNetwork::ResponseOkay(ProtocolCommand* /*command*/) {}

void ModeStateNetwork::OnGuiEvent(GuiElement* element)
{
    if (element == nullptr) {
        ModeStateBase::OnGuiEvent(element);
        return;
    }
    const String& id = element->GetId();
    if (id == "cancel") {
        Cancel();
    } else if (id == "retry" && mTimedOut) {
        // The same request again, to the same next and cancel states.
        mTimedOut = false;
        CloseNetworkBox();
        if (ShowWaitBox())
            Send();
    } else if (id == "retry") {
        Protocol* protocol = GetProtocol();
        if (protocol != nullptr && protocol->IsVersionInvalid())
            StartUpdater();
        else
            Retry();
    } else if (id == "okay") {
        Okay();
    } else {
        ModeStateBase::OnGuiEvent(element);
    }
}

void ModeStateNetwork::StartUpdater()
{
    System* system = GetSystem();
    if (system == nullptr)
        return;
    // LocateForSystem receives the address of this key and can replace it with a more exact
    // reason.
    const char* failureKey = UpdaterHandOver::kFailureTextKey;
    const std::string updater = UpdaterHandOver::LocateForSystem(system, &failureKey);
    if (updater.empty()) {
        // Without an updater the game stays: the box says so, and its Cancel
        // leads on as any cancel of this state does.
        CloseAllDialogs();
        mBoxName = GetNetworkBoxName();
        SetTextKey(mBoxName + "_message", failureKey);
        OpenMainDialog(mBoxName, 1, -1, true);
        return;
    }
    String commandLine;
    system->GetCommandLine(commandLine);
    // The process to start is registered before the shutdown is requested.
    system->SetExitProcess(BuildUpdaterCommandLine(updater, commandLine).GetText());
    system->Shutdown(0, "ERROR_INVALID_VERSION");
}

void ModeStateNetwork::Retry()
{
    Protocol* protocol = GetProtocol();
    // An idle protocol has no batch left to continue, so the state starts over. A busy one keeps
    // its batch, which is finished on a bad connection and sent again otherwise.
    if (protocol == nullptr || !protocol->IsBusy()) {
        // A restart: the derived activation runs again, shows the wait box and sends.
        OnDeactivation(this);
        OnActivation(this);
        return;
    }
    if (protocol->IsBadConnection())
        protocol->FinishBatch();
    else
        Send();
}

void ModeStateNetwork::Cancel()
{
    if (Protocol* protocol = GetProtocol())
        protocol->Cancel();
    StateMachine* machine = GetOwnerMachine();
    if (machine == nullptr)
        return;
    // The cancel state wins over the state this one was entered from. With neither, the transfer
    // is dropped but the state stays.
    if (mCancelState != nullptr)
        machine->ChangeState(mCancelState);
    else if (GetPreviousState() != nullptr)
        machine->ChangeState(GetPreviousState());
}

void ModeStateNetwork::Okay()
{
    StateMachine* machine = GetOwnerMachine();
    if (mNextState != nullptr && machine != nullptr)
        machine->ChangeState(mNextState);
    else if (mNextState == nullptr)
        ShowWaitBox();
}

void ModeStateNetwork::ResponseDone()
{
    // An open error box holds the state until the player chooses.
    if (IsErrorShown() || mNextState == nullptr)
        return;
    StateMachine* machine = GetOwnerMachine();
    if (machine == nullptr)
        return;
    // Counted before the change, because the change can deactivate this state.
    ++mMovesDone;
    machine->ChangeState(mNextState);
}

void ModeStateNetwork::OnConnectionOpened() { Send(); }

void ModeStateNetwork::ConnectionClosed()
{
    // The login mark is dropped along with the connection.
    ResetConnection();
    mBoxName = GetNetworkBoxName();
    SetTextKey(mBoxName + "_message", "message_network_error");
    OpenNetworkBox();
}

bool ModeStateNetwork::BadConnection()
{
    ConnectionClosed();
    return true;
}

void ModeStateNetwork::ResetConnection()
{
    if (Protocol* protocol = GetProtocol())
        protocol->SetLoggedIn(false);
}

// ---- ModeStateNetworkStack ----

void ModeStateNetworkStack::Cancel()
{
    // A cancel state that was set has no effect here; control returns to the state beneath.
    if (Protocol* protocol = GetProtocol())
        protocol->Cancel();
    if (StateMachine* machine = GetOwnerMachine())
        machine->PopState();
}

void ModeStateNetworkStack::Okay()
{
    if (StateMachine* machine = GetOwnerMachine())
        machine->PopState();
}

void ModeStateNetworkStack::ResponseDone()
{
    // After an error the state stays on the stack until the player presses a button of the box.
    if (!IsErrorShown())
        Okay();
}

// ---- ModeStateNetworkMix ----

void ModeStateNetworkMix::Cancel()
{
    // The base runs only with a cancel state set, so its fallback to the previous state is not
    // reached from here.
    if (GetCancelState() != nullptr) {
        ModeStateNetwork::Cancel();
        return;
    }
    if (Protocol* protocol = GetProtocol())
        protocol->Cancel();
    if (StateMachine* machine = GetOwnerMachine())
        machine->PopState();
}

void ModeStateNetworkMix::Okay()
{
    // With a next state set, the base changes to it; its branch that reopens the wait box is not
    // reached from here.
    if (GetNextState() != nullptr) {
        ModeStateNetwork::Okay();
        return;
    }
    if (StateMachine* machine = GetOwnerMachine())
        machine->PopState();
}

void ModeStateNetworkMix::ResponseDone()
{
    // On this path the base still checks for a shown error before it moves on.
    if (GetNextState() != nullptr) {
        ModeStateNetwork::ResponseDone();
        return;
    }
    // Without a next state the state pops itself, also over an open error box.
    if (StateMachine* machine = GetOwnerMachine())
        machine->PopState();
}

} // namespace Ro3
