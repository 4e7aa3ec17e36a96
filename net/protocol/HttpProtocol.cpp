/*
 * Collects queued commands into a batch, sends the batch on a flush and hands its answers back to
 * the commands. QueueCommand fills the current batch, Flush passes it to the session or straight
 * to the network object, and Update drives the transfer by its heartbeat. When the answer's event
 * arrives, OnServerData reads the batch's status and either answers the commands or reports an
 * error to the state. The session switch decides both the way out and the kind of event accepted
 * on the way back, so it should not change while a request is under way.
 */
#include "net/protocol/HttpProtocol.h"

#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/protocol/CommandBatch.h"
#include "net/protocol/HttpProtocolPacket.h"
#include "net/protocol/Network.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/NetworkProfile.h"
#include "net/protocol/NetworkStateLink.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/ServerErrorCodes.h"
#include "net/protocol/Session.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(HttpProtocol, "Ro3.HttpProtocol", Protocol);

namespace {

NetworkStateLink* LinkOf(StateMachineState* state) { return dynamic_cast<NetworkStateLink*>(state); }

// The mode that owns the state's manager; null when the state is null, has no manager, or the
// owner is no Mode.
Mode* ModeOf(StateMachineState* state)
{
    if (state == nullptr || state->GetStateManager() == nullptr)
        return nullptr;
    return dynamic_cast<Mode*>(state->GetStateManager()->GetOwner());
}

void ShowNetworkError(StateMachineState* state, ProtocolCommand* command)
{
    if (NetworkStateLink* link = LinkOf(state))
        link->ShowNetworkError(command);
}

} // namespace

HttpProtocol::HttpProtocol() : mUseSession(true) {}

HttpProtocol::~HttpProtocol()
{
    // A request in flight must not outlive the batch it carries.
    NetworkHost* host = GetNetworkHost();
    // The network object is reached through the host and may be carrying another sender's request,
    // so it is cancelled only when its batch is this one. The member itself is destroyed after
    // this body, which is why the cancel comes first.
    Network* network = host != nullptr ? host->GetNetwork() : nullptr;
    if (mDirectBatch && network != nullptr && network->GetRequest() != nullptr &&
        network->GetRequest()->GetBatch() == mDirectBatch.get())
        network->Cancel();
}

void HttpProtocol::SetServer(const String& /*name*/, int32_t /*port*/, int32_t /*index*/) {}

void HttpProtocol::Close() {}

void HttpProtocol::Shutdown() { Cancel(); }

// The batch is created on the first command and owns what it is given, so the caller must not
// delete a queued command. Null is ignored.
void HttpProtocol::QueueCommand(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    if (!mCurrentBatch)
        mCurrentBatch = std::make_unique<CommandBatch>();
    mCurrentBatch->Add(command);
}

void HttpProtocol::Flush(StateMachineState* state)
{
    NetworkHost* host = GetNetworkHost();
    Session* session = host != nullptr ? host->GetSession(0) : nullptr;
    if (host == nullptr || session == nullptr) {
        LogErrorTo(gLogNetwork, "HttpProtocol::Flush: no server session, batch dropped");
        mCurrentBatch.reset();
        return;
    }
    // A flush with nothing queued still sends a request, with an empty batch.
    if (!mCurrentBatch)
        mCurrentBatch = std::make_unique<CommandBatch>();
    NetworkProfile* profile = host->GetProfile();
    // Refreshed before every send, on both paths, so that a changed nickname, password or language
    // counts from the next request on. Without a profile the three account values go out empty.
    session->SetUserData(host->GetOption("edition"), host->GetOption("language"),
                         profile != nullptr ? profile->GetNickname() : std::wstring(),
                         profile != nullptr ? profile->GetPassword() : String(), host->GetVersionHashText(),
                         profile != nullptr ? profile->GetUsername() : std::wstring());
    Mode* mode = ModeOf(state);
    if (mUseSession) {
        // The release leaves the current batch null: commands queued from now on start a new batch
        // and can't join the one being sent.
        session->SendRequest(mCurrentBatch.release(), mode, state, true);
        return;
    }
    Network* network = host->GetNetwork();
    if (network == nullptr) {
        LogErrorTo(gLogNetwork, "HttpProtocol::Flush: no network object, batch dropped");
        mCurrentBatch.reset();
        return;
    }
    // Send would cancel a request in flight anyway; cancel it before its batch goes.
    network->Cancel();
    // Kept here because the network object is only given a plain pointer. Replacing the previous
    // batch goes through its Releaser, so a batch still being walked in OnServerData is not
    // deleted under the loop.
    mDirectBatch.reset(mCurrentBatch.release());
    network->Send(session->GetConnection(), mDirectBatch.get(), mode, state);
}

void HttpProtocol::FinishBatch() {}

void HttpProtocol::Cancel()
{
    NetworkHost* host = GetNetworkHost();
    if (host != nullptr && host->GetNetwork() != nullptr)
        host->GetNetwork()->Cancel();
}

void HttpProtocol::Update(double /*time*/)
{
    NetworkHost* host = GetNetworkHost();
    if (host != nullptr && host->GetNetwork() != nullptr)
        host->GetNetwork()->HeartBeat();
}

ProtocolPacket* HttpProtocol::CreatePacket() { return new HttpProtocolPacket(); }

// Code 0 counts as known too; a negative code does not.
bool HttpProtocol::IsKnownErrorCode(int32_t code) const { return code >= 0 && code <= kLastKnownErrorCode; }

bool HttpProtocol::IsKnownBatchError(ProtocolCommand* command)
{
    return command != nullptr && IsKnownErrorCode(command->GetErrorCode());
}

// False means the event is not for this protocol or carries no batch, and nothing was touched;
// true means it was dealt with, even when the outcome was an error.
bool HttpProtocol::OnServerData(Event* event, StateMachineState* state)
{
    if (event == nullptr)
        return false;
    CommandBatch* batch = nullptr;
    int32_t errorCode = 0;
    std::wstring errorMessage;
    if (mUseSession) {
        if (!event->IsDerived(SessionEvent::TYPE))
            return false;
        SessionEvent* sessionEvent = static_cast<SessionEvent*>(event);
        batch = sessionEvent->GetBatch();
        errorCode = sessionEvent->GetErrorCode();
        errorMessage = sessionEvent->GetErrorMessage();
    } else {
        // A session event is turned away here, so that an answer sent through the session is not
        // taken for a direct one.
        if (!event->IsDerived(NetworkEvent::TYPE) || event->IsDerived(SessionEvent::TYPE))
            return false;
        batch = static_cast<NetworkEvent*>(event)->GetBatch();
    }
    if (batch == nullptr)
        return false;
    // A state may send its next request from inside its answer, which lets go
    // of this batch: it stays whole until the walk is over.
    CommandBatch::Walk walk(batch);
    if (NetworkStateLink* link = LinkOf(state))
        link->EndWait();
    // An error of the session as a whole: the batch's status is not looked at and no command gets
    // a response.
    if (errorCode != 0) {
        ShowError(state, errorCode, errorMessage);
        ShowNetworkError(state, nullptr);
        return true;
    }
    switch (batch->GetStatus()) {
    case CommandBatch::Answered:
        for (int32_t i = 0; i < batch->GetCount(); ++i)
            batch->GetCommand(i)->OnServerResponse();
        break;
    case CommandBatch::GaveUp:
    case CommandBatch::Malformed:
        ShowNetworkError(state, nullptr);
        break;
    // The commands before the failed one did succeed and still get their responses. With three
    // commands and failed index 1, command 0 is answered, command 1 goes to the state as the
    // error, and command 2 hears nothing. The error text is set first, before any response can run
    // the state's code.
    case CommandBatch::CommandFailed: {
        ShowError(state, batch->GetErrorCode(), batch->GetErrorMessage());
        for (int32_t i = 0; i < batch->GetFailedIndex() && i < batch->GetCount(); ++i)
            batch->GetCommand(i)->OnServerResponse();
        ProtocolCommand* failed = batch->GetCommand(batch->GetFailedIndex());
        if (failed != nullptr)
            ShowNetworkError(state, failed);
        break;
    }
    // Other statuses, such as Ignored, are consumed without a word to the state.
    default:
        break;
    }
    return true;
}

bool HttpProtocol::IsFatalError(ProtocolCommand* /*command*/) { return false; }

int32_t HttpProtocol::GetErrorText(ProtocolCommand* /*command*/, std::wstring& /*text*/, String& /*key*/) { return 0; }

void HttpProtocol::CreateProtocolEvent(ProtocolPacket* /*packet*/) {}

void HttpProtocol::SetUseSession(bool flag) { mUseSession = flag; }

// Only sets the text; OnServerData follows it with ShowNetworkError. An invalid version also drops
// the host's version hash text and raises the version flag, and this happens even when the state
// has no network link.
void HttpProtocol::ShowError(StateMachineState* state, int32_t code, const std::wstring& message)
{
    if (code == kErrorInvalidVersion) {
        if (NetworkHost* host = GetNetworkHost())
            host->ClearVersionHashText();
        SetVersionInvalid(true);
    }
    const std::wstring text = GetServerErrorText(code, message, IsKnownErrorCode(code));
    if (NetworkStateLink* link = LinkOf(state))
        link->SetMessageText(text);
}

} // namespace Ro3
