/*
 * Collects commands into a current batch, sends it over the manager's link and matches answers to
 * sent batches by their order alone. QueueCommand fills mCurrent, Flush moves it to the back of
 * mSent, and an answer takes the front of mSent. Because nothing in an answer names its batch, the
 * queue must keep one place per batch sent, even for a cancelled one. Update has to be called
 * regularly, since it drives both the keep-alive and the manager. Link changes arrive through the
 * listener methods and go on to the network host as events.
 */
#include "net/mux/QelProtocol.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxManager.h"
#include "net/mux/QelBatchRequest.h"
#include "net/mux/QelEvents.h"
#include "net/mux/QelProtocolPacket.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/ProtocolCommand.h"
#include "net/protocol/PushEvents.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(QelProtocol, "Ro3.QelProtocol", Protocol);

namespace {

// Indexed by error code minus one, so the order is fixed: code 1 is the first name and code 10 the
// last.
const char* const kErrorNames[] = {"ERROR_INVALID_VERSION", "ERROR_INVALID_ARGUMENTS", "ERROR_DB",
                                   "ERROR_INTERNAL",        "ERROR_REQUESTLINEFORMAT", "ERROR_UNKNOWN_COMMAND",
                                   "ERROR_NOTLOGGEDIN",     "ERROR_PLAYERNOTFOUND",    "ERROR_INVALID_STATE",
                                   "ERROR_SEASONOVER"};

void Raise(Event& event)
{
    if (NetworkHost* host = GetNetworkHost())
        host->HandleEvent(&event);
}

} // namespace

// The protocol registers itself as the manager's listener here and takes that back in the
// destructor. It does not own the manager.
QelProtocol::QelProtocol(MuxManager* manager)
    : mManager(manager != nullptr ? manager : &MuxManager::Instance()), mLastKeepAlive(0.0),
      mKeepAliveStarted(false), mServerLocked(false)
{
    mManager->SetListener(this);
}

QelProtocol::~QelProtocol()
{
    // Another protocol may have become the listener since, and then the connection is left alone.
    // The listener is cleared first, so that tearing down the link cannot call back into an object
    // being destroyed.
    if (mManager->GetListener() == this) {
        mManager->SetListener(nullptr);
        mManager->DestroyConnection();
    }
}

QelBatchRequest* QelProtocol::GetSentBatch(int32_t index) const
{
    if (index < 0 || index >= GetSentCount())
        return nullptr;
    return mSent[static_cast<size_t>(index)].get();
}

// A manager without a connection reads as closed, which spares the state queries below a null
// check.
int32_t QelProtocol::LinkState() const
{
    const MuxConnection* link = mManager->GetConnection();
    return link != nullptr ? link->GetState() : MuxConnection::LinkClosed;
}

void QelProtocol::SetServer(const String& name, int32_t tcpPort, int32_t httpPort, const String& index)
{
    mManager->SetServerName(name);
    mManager->SetTcpPort(tcpPort);
    mManager->SetHttpPort(httpPort);
    mManager->SetServerIndex(index);
}

void QelProtocol::SetServer(const String& name, int32_t tcpPort, int32_t httpPort, int32_t index)
{
    String text;
    StringFormat(text, "%d", index);
    SetServer(name, tcpPort, httpPort, text);
}

// The one overload that honours the lock; the other two set the server regardless. The single port
// serves for both TCP and HTTP.
void QelProtocol::SetServer(const String& name, int32_t port, int32_t index)
{
    if (mServerLocked) {
        LogInfoTo(gLogNetwork, "QelProtocol::SetServer: server chosen on the command line, %s kept",
                  mManager->GetServerName().GetText());
        return;
    }
    SetServer(name, port, port, index);
}

void QelProtocol::Open(uint8_t mode)
{
    Protocol::Open(mode);
    // A mode other than 0 asks for encryption, which is set before the connection is opened.
    mManager->SetEncrypted(mode != 0);
    mManager->OpenConnection();
}

void QelProtocol::Close() { mManager->CloseConnection(); }

// Clears the login and all batches itself, where Close leaves the batches to OnConnectionClosed.
void QelProtocol::Shutdown()
{
    SetLoggedIn(false);
    Cancel();
    mManager->DestroyConnection();
    mCurrent.reset();
    mPending.reset();
    mSent.clear();
}

void QelProtocol::QueueCommand(ProtocolCommand* command)
{
    if (command == nullptr)
        return;
    if (!mCurrent)
        mCurrent = std::make_unique<QelBatchRequest>();
    mCurrent->Add(command);
}

void QelProtocol::Flush(StateMachineState* /*state*/) { Flush(); }

void QelProtocol::Flush()
{
    if (!mCurrent)
        return;
    // The link gets a plain pointer while ownership moves into mSent below. Moving the unique_ptr
    // does not move the batch, so the pointer stays good while the batch is queued.
    if (MuxConnection* link = mManager->GetConnection())
        link->SendPacket(mCurrent.get());
    if (!mSent.empty())
        LogInfoTo(gLogNetwork, "QelProtocol::Flush() sending request (%d requests in sent queue)",
                  static_cast<int>(mSent.size()));
    mSent.push_back(std::move(mCurrent));
    // Sending a batch restarts the keep-alive interval: the next Update with an open link takes
    // its own time as the new start.
    mKeepAliveStarted = false;
    mLastKeepAlive = 0.0;
}

void QelProtocol::FinishBatch()
{
    MuxConnection* link = mManager->GetConnection();
    if (mPending) {
        if (link != nullptr)
            link->SendPacket(mPending.get());
        mPending.reset();
    } else if (link != nullptr) {
        link->Retry();
    }
}

// Cancels one batch per call, the oldest not yet cancelled; a second call takes the next one.
void QelProtocol::Cancel()
{
    for (std::unique_ptr<QelBatchRequest>& batch : mSent)
        if (batch) {
            // The place stays, so that the answer still on its way finds it.
            batch.reset();
            return;
        }
}

void QelProtocol::Update(double time)
{
    if (MuxConnection* link = mManager->GetConnection(); link != nullptr && link->GetState() == MuxConnection::LinkOpen) {
        if (!mKeepAliveStarted) {
            mKeepAliveStarted = true;
            // With the start taken at time 100, an update at 160 sends nothing and the first one
            // after 160 sends the null packet.
            mLastKeepAlive = time;
        } else if (time - mLastKeepAlive > kKeepAliveSeconds) {
            mLastKeepAlive = time;
            link->SendPacket(nullptr);
        }
    }
    mManager->Update(time);
}

bool QelProtocol::IsClosed() { return LinkState() == MuxConnection::LinkClosed; }

bool QelProtocol::IsOpen() { return LinkState() == MuxConnection::LinkOpen; }

// A pending batch counts as a bad connection whatever state the link reports.
bool QelProtocol::IsBadConnection() { return mPending != nullptr || LinkState() == MuxConnection::LinkBad; }

bool QelProtocol::IsOpening() { return LinkState() == MuxConnection::LinkOpening; }

bool QelProtocol::IsClosing() { return LinkState() == MuxConnection::LinkClosing; }

ProtocolPacket* QelProtocol::CreatePacket() { return new QelProtocolPacket(); }

// Codes below 100 count as known, 0 and negative ones included.
bool QelProtocol::IsKnownBatchError(ProtocolCommand* command)
{
    return command != nullptr && IsKnownErrorCode(command->GetErrorCode());
}

bool QelProtocol::OnServerData(Event* /*event*/, StateMachineState* /*state*/) { return false; }

bool QelProtocol::IsFatalError(ProtocolCommand* command)
{
    if (command == nullptr)
        return false;
    const int32_t code = command->GetErrorCode();
    return code == 1 || code == 3 || code == 4;
}

// The result tells which output was filled: 0 none, 1 text, 2 key. A message from the server wins
// over the built-in names, and the word "null" counts as no message. Without a message, code 5
// gives "ERROR_REQUESTLINEFORMAT", code 42 gives the key, and code 100 gives the message as it
// stands.
int32_t QelProtocol::GetErrorText(ProtocolCommand* command, std::wstring& text, String& key)
{
    if (command == nullptr)
        return 0;
    const int32_t code = command->GetErrorCode();
    // Done before the text is chosen, so that the version is marked invalid even when the server
    // sent its own message.
    if (code == 1)
        SetVersionInvalid(true);
    const std::wstring& message = command->GetErrorMessage();
    if (!message.empty() && message != L"null") {
        text = message;
        return 1;
    }
    if (code >= 1 && code <= 10) {
        const char* name = kErrorNames[code - 1];
        text.assign(name, name + std::char_traits<char>::length(name));
        return 1;
    }
    if (code < 100) {
        key = "message_network_error";
        return 2;
    }
    text = message;
    return 1;
}

void QelProtocol::CreateProtocolEvent(ProtocolPacket* packet)
{
    if (packet != nullptr)
        RaisePushEvent(*packet);
}

void QelProtocol::OnOpened()
{
    QelOpenedEvent event;
    Raise(event);
}

void QelProtocol::DropBatches()
{
    mCurrent.reset();
    mPending.reset();
    mSent.clear();
}

void QelProtocol::OnBadConnection()
{
    QelBadConnectionEvent event;
    // Raised before the batches are dropped, so handlers can still look at them. Commands queued
    // by a handler during the event are dropped as well.
    Raise(event);
    DropBatches();
}

void QelProtocol::OnConnectionClosed()
{
    QelConnectionClosedEvent event;
    Raise(event);
    DropBatches();
}

void QelProtocol::OnServerData(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return;
    // The first byte is the type, as an ASCII digit, and the rest is the payload. Data of one byte
    // gives an empty payload.
    const uint8_t type = data[0];
    const std::vector<uint8_t> payload(data.begin() + 1, data.end());
    switch (type) {
    case '1':
        HandleBatchAnswer(payload);
        break;
    case '2': {
        std::unique_ptr<ProtocolPacket> packet(CreatePacket());
        if (packet->Decode(payload))
            CreateProtocolEvent(packet.get());
        else
            LogErrorTo(gLogNetwork, "QelProtocol::OnServerData() pushed packet could not be decoded");
        break;
    }
    case '3':
        // OnBadConnection raises its event while the batch is pending, so during it
        // IsBadConnection is true and FinishBatch can hand the batch to the link. DropBatches
        // clears it afterwards.
        mPending = std::move(mCurrent);
        OnBadConnection();
        break;
    default:
        LogErrorTo(gLogNetwork, "QelProtocol::OnServerData() unknown responseType %d", type);
        break;
    }
}

void QelProtocol::HandleBatchAnswer(const std::vector<uint8_t>& payload)
{
    // The batch leaves the queue before its commands reach their owners, who
    // may flush, cancel or shut the protocol down while they handle them.
    std::unique_ptr<QelBatchRequest> batch;
    const bool queued = !mSent.empty();
    if (queued) {
        batch = std::move(mSent.front());
        mSent.pop_front();
    }
    // Reached for a cancelled batch, whose empty place has now been used up, and for an answer
    // with nothing outstanding. Removing the place keeps the next answer matched to the next
    // batch.
    if (!batch) {
        LogInfoTo(gLogNetwork, "QelProtocol::OnServerData() batch request cancelled");
        return;
    }
    if (!batch->SetResponseData(payload)) {
        LogErrorTo(gLogNetwork, "QelProtocol::OnServerData() batch response had errors, closing connection");
        batch.reset();
        Close();
        return;
    }
    batch->OnServerResponse();
}

} // namespace Ro3
