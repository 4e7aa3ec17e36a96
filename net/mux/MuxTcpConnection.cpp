/*
 * Runs the link as a state machine driven by repeated Update calls. Open resets the counters,
 * connects and writes the open command; the server's confirmation, read by Receive and cut into
 * packets by the reader, makes the link open. SendData only builds and queues packets. Update
 * moves them through the output buffer into the sent queue, where an acknowledgement drops them or
 * a reconnect puts them back. The packet counts must keep step with the server's, because
 * acknowledgements, reconnects and the cipher all use them. Errors after connecting go to
 * OnSocketError, and a later Update tells the listener.
 */
#include "net/mux/MuxTcpConnection.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/mux/MuxListener.h"
#include "platform/process/Socket.h"

#include <cinttypes>
#include <cstdio>

namespace Ro3 {

namespace {

const char* StateName(int32_t state)
{
    switch (state) {
    case MuxConnection::LinkClosed: return "closed";
    case MuxConnection::LinkOpen: return "open";
    case MuxConnection::LinkBad: return "badconnection";
    case MuxConnection::LinkOpening: return "opening";
    case MuxConnection::LinkClosing: return "closing";
    default: return "unknown";
    }
}

// Needs at least four bytes, which the reader's fixed packet sizes ensure for acks and reconnect
// confirmations. The bytes 44, 1, 0, 0 give 44 + 256 = 300.
uint32_t ReadLe32(const std::vector<uint8_t>& bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

uint64_t ReadLe64(const std::vector<uint8_t>& bytes)
{
    uint64_t value = 0;
    // Runs from the last byte to the first, so that byte 0 ends up lowest. The vector must hold
    // eight bytes, as the body of a confirm open packet does.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[static_cast<size_t>(i)];
    return value;
}

// How much of a payload the log shows.
constexpr size_t kLoggedBytes = 512;

} // namespace

std::string MaskMuxText(const uint8_t* bytes, size_t count)
{
    std::string text;
    if (bytes == nullptr)
        return text;
    // The cut comes before the masking, so the search below covers at most 512 characters however
    // large the payload is.
    const size_t shown = count < kLoggedBytes ? count : kLoggedBytes;
    for (size_t i = 0; i < shown; ++i)
        text.push_back(bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.');
    // Batches carry the login's password; the log is no place for it.
    for (const char* key : {"password=", "pass="}) {
        size_t at = 0;
        while ((at = text.find(key, at)) != std::string::npos) {
            // A key counts only at the start of the text or after '&' or '.', the latter also
            // standing for any unprintable byte. So "&pass=abc&x=1" becomes "&pass=***&x=1", while
            // "bypass=1" stays as it is.
            if (at > 0 && text[at - 1] != '&' && text[at - 1] != '.') {
                at += 1;
                continue;
            }
            const size_t start = at + std::char_traits<char>::length(key);
            size_t end = text.find_first_of("&.", start);
            if (end == std::string::npos)
                end = text.size();
            text.replace(start, end - start, "***");
            // Goes on behind the three stars, so the replaced text is not searched again.
            at = start + 3;
        }
    }
    if (shown < count)
        text += "...";
    return text;
}

const uint8_t MuxTcpConnection::kMarker[9] = {0x00, 0xCA, 0xFE, 0xBA, 0xBE, 0x47, 0x11, 0x08, 0x15};

MuxTcpConnection::MuxTcpConnection()
    : mNextSequence(0), mLastAcknowledged(0), mConnectionId(0), mUnacknowledged(0), mAckTimer(0.0),
      mRetryTimer(0.0), mRetryCounter(0), mReceiveBuffer(kReceiveChunk), mLastUpdate(0.0), mUpdated(false),
      mCloseRequested(false), mOutputSent(0)
{
}

// Defined here because the header only forward-declares Socket, and destroying the unique_ptr
// needs the whole type. Neither the server nor the listener is told.
MuxTcpConnection::~MuxTcpConnection() { SocketClose(); }

// Only stores the values; a link that is already open keeps its socket, and the next Open uses the
// new address.
void MuxTcpConnection::SetServer(const String& host, int32_t port, const String& index)
{
    mHost = host;
    mPort = port;
    mIndex = index;
    LogInfoTo(gLogNetwork, "MuxTcpConnection::SetServer: host %s, port %i, index %s", host.GetText(), port,
              index.GetText());
}

// For index "0" and number 7 the plain form is the marker followed by "direct&0&7 HTTP/1.1" and an
// empty line. The encrypted form adds the wrapped key as a last field, so Open makes the session
// key before calling this.
std::string MuxTcpConnection::BuildOpenCommand(uint32_t number) const
{
    // The marker begins with a zero byte, so its length is passed explicitly; treated as a C
    // string it would be empty.
    std::string text(reinterpret_cast<const char*>(kMarker), sizeof kMarker);
    const std::string index(mIndex.GetText(), static_cast<size_t>(mIndex.GetLength()));
    if (mEncrypted)
        text += "cryptodirect&" + index + "&" + std::to_string(number) + "&" + WrappedKeyText();
    else
        text += "direct&" + index + "&" + std::to_string(number);
    text += " HTTP/1.1\r\n\r\n";
    return text;
}

std::string MuxTcpConnection::BuildReconnectCommand() const
{
    // The longest text is 50 characters, with 20 digits for the id and 10 for the count, so it
    // fits without being cut. The count tells the server how many data packets arrived here.
    char text[96];
    std::snprintf(text, sizeof text, "reconnect&%" PRIu64 "&%u HTTP/1.1", mConnectionId, mPacketsReceived);
    return std::string(reinterpret_cast<const char*>(kMarker), sizeof kMarker) + text;
}

// Blocks the caller while connecting, for up to ten seconds. The new socket becomes the member
// only after it has connected, so on failure mSocket stays null.
bool MuxTcpConnection::SocketOpen()
{
    SocketClose();
    uint32_t address = 0;
    const std::string host(mHost.GetText(), static_cast<size_t>(mHost.GetLength()));
    if (!Socket::Resolve(host, address)) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::SocketOpen: Error, could not resolve host");
        return false;
    }
    auto socket = std::make_unique<Socket>();
    if (!socket->Create()) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::SocketOpen: Error, socket creation failed");
        return false;
    }
    if (!socket->ConnectWithin(address, mPort, kConnectTimeoutMs)) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::SocketOpen: Error, could not connect to socket");
        return false;
    }
    mSocket = std::move(socket);
    LogInfoTo(gLogNetwork, "MuxTcpConnection::SocketOpen: socket opened");
    return true;
}

void MuxTcpConnection::SocketClose()
{
    if (mSocket)
        mSocket->Close();
    mSocket.reset();
}

// Works only from the closed state. When the connect fails the state remains closed and the
// listener hears nothing, so the caller has to look at the state afterwards.
void MuxTcpConnection::Open(bool encrypted)
{
    if (mState != LinkClosed) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::Open: Error, connection is not closed.");
        return;
    }
    mEncrypted = encrypted;
    // Everything from an earlier link goes, including data queued before this call. Both sides
    // count packets from zero on a new link, so an old packet or count would upset
    // acknowledgements and decryption.
    mSendQueue.clear();
    mSentQueue.clear();
    mReader.Clear();
    mOutput.clear();
    mOutputSent = 0;
    mNextSequence = 0;
    mLastAcknowledged = 0;
    mPacketsSent = 0;
    mPacketsReceived = 0;
    mUnacknowledged = 0;
    mConnectionId = 0;
    mCloseRequested = false;
    // Makes the next Update start with a time step of zero instead of one that spans the time the
    // link was closed.
    mUpdated = false;
    mAckTimer = 0.0;
    if (!SocketOpen())
        return;
    mState = LinkOpening;
    if (mEncrypted) {
        LogInfoTo(gLogNetwork, "MuxTcpConnection::Open: Opening encrypted connection to MUX");
        MuxCrypto::MakeSessionKey(mSessionKey);
    } else {
        LogInfoTo(gLogNetwork, "MuxTcpConnection::Open: Opening connection to MUX");
    }
    const std::string command = BuildOpenCommand(MakeOpenNumber());
    // The wrapped key is the field that starts with '*'. Without it the server could not learn the
    // session key, so the attempt ends before anything is sent.
    if (mEncrypted && command.find("&*") == std::string::npos) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::Open: Error, the session key could not be wrapped");
        SocketClose();
        mState = LinkClosed;
        return;
    }
    // The encrypted command is not printed because it holds the wrapped key. The plain one is
    // logged from behind the marker, whose leading zero byte would end the text at once.
    if (mEncrypted)
        LogInfoTo(gLogNetwork, "Sending crypted mux open command");
    else
        LogInfoTo(gLogNetwork, "Sending mux open command: %s", command.c_str() + sizeof kMarker);
    // The command goes into the output buffer first, so whatever the socket does not take now is
    // sent by later Updates.
    Write(command);
    if (!FlushOutput())
        OnSocketError(mSocket ? mSocket->GetLastError() : 0);
}

// Can be called before the link is open: the packet waits in the send queue until an Update finds
// the link open. A request that cannot be encrypted or is too long is logged and dropped, with no
// result for the caller.
void MuxTcpConnection::SendData(const std::vector<uint8_t>& data)
{
    LogInfoTo(gLogNetwork, "MuxTcpConnection::Send: adding request to send queue: %s",
              MaskMuxText(data.data(), data.size()).c_str());
    std::vector<uint8_t> payload;
    if (mEncrypted) {
        // The sequence number goes into the cipher and must match the packet's place in the
        // stream. It is therefore advanced only once the packet is certain to be queued; a dropped
        // request leaves no gap.
        if (!MuxCrypto::EncryptPayload(mSessionKey, mNextSequence, data, payload)) {
            LogErrorTo(gLogNetwork, "MuxTcpConnection::Send: Error, request could not be encrypted");
            return;
        }
    } else {
        payload = data;
    }
    // Tested after encryption, because the 16-bit length field describes the bytes that are really
    // sent.
    if (payload.size() > kMaxPayload) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::Send: Error, request of %zu bytes is too long for a packet",
                   payload.size());
        return;
    }
    QueuedPacket packet;
    packet.sequence = mNextSequence++;
    packet.bytes.reserve(payload.size() + 3);
    packet.bytes.push_back(MuxPacketReader::kData);
    // The length goes low byte first: 300 bytes are written as 44, 1.
    packet.bytes.push_back(static_cast<uint8_t>(payload.size() & 0xff));
    packet.bytes.push_back(static_cast<uint8_t>(payload.size() >> 8));
    packet.bytes.insert(packet.bytes.end(), payload.begin(), payload.end());
    mSendQueue.push_back(std::move(packet));
}

void MuxTcpConnection::Update(double time)
{
    if (mState == LinkClosed)
        return;
    // The first call after Open has no earlier time to compare with, so no time passes for the
    // timers.
    const double dt = mUpdated ? time - mLastUpdate : 0.0;
    mLastUpdate = time;
    mUpdated = true;
    if (mState == LinkBad) {
        if (mRetryTimer > 0.0) {
            mRetryTimer -= dt;
            // Reports a bad link once, when the delay runs out. The counter then blocks further
            // reports until Retry clears it.
            if (mRetryTimer <= 0.0 && mRetryCounter == 0) {
                mRetryTimer = kRetryDelay;
                mRetryCounter = 1;
                if (mListener != nullptr)
                    mListener->OnBadConnection();
                else
                    LogInfoTo(gLogNetwork, "MuxTCPConnection::Update: no listener present");
            }
        }
        // A bad link neither reads nor writes; only its timer runs.
        return;
    }
    // Reading comes first, so a confirmation that arrives now lets queued packets leave in this
    // same call. On false the link may be closed or bad, and nothing more may be done with it.
    if (!Receive())
        return;
    // When the interval ends an ack is sent only if something is unacknowledged, but the timer
    // restarts either way.
    mAckTimer -= dt;
    if (mAckTimer <= 0.0) {
        if (mUnacknowledged > 0)
            SendAck();
        mAckTimer = kAckInterval;
    }
    // Ten packets force an ack early, and the interval starts anew so that the timed one does not
    // follow at once.
    if (mUnacknowledged >= kAckThreshold) {
        SendAck();
        mAckTimer = kAckInterval;
    }
    if (mState == LinkOpen) {
        while (!mSendQueue.empty()) {
            QueuedPacket packet = std::move(mSendQueue.front());
            mSendQueue.pop_front();
            LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxCmdSendRaw : sending %i bytes",
                      static_cast<int>(packet.bytes.size()));
            Write(packet.bytes.data(), packet.bytes.size());
            // The packet is kept after its bytes were copied to the output, since the server may
            // still report it as missed. mPacketsSent grows with the queue, which
            // RollbackSentQueue relies on.
            mSentQueue.push_back(std::move(packet));
            ++mPacketsSent;
        }
    }
    if (!FlushOutput()) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::SendNextRequest: send failed");
        OnSocketError(mSocket ? mSocket->GetLastError() : 0);
    }
}

bool MuxTcpConnection::Receive()
{
    size_t taken = 0;
    // IsLive is tested on each round because handling a packet can close the socket. The byte cap
    // is reached after four full chunks of 65536.
    while (IsLive() && taken < kMaxReceivePerUpdate) {
        const int64_t count = mSocket->Receive(mReceiveBuffer.data(), mReceiveBuffer.size());
        // -1 means that nothing is waiting, which is no error; 0 is the remote end closing, and
        // lower values are failures.
        if (count == -1)
            break;
        if (count == 0) {
            LogInfoTo(gLogNetwork, "MuxTcpConnection::SocketReceive: socket closed by remote side");
            OnSocketError(0);
            return false;
        }
        if (count < 0) {
            OnSocketError(mSocket->GetLastError());
            return false;
        }
        mReader.Append(mReceiveBuffer.data(), static_cast<size_t>(count));
        taken += static_cast<size_t>(count);
        if (!HandlePackets())
            return false;
    }
    // A listener may have ended the link during the last round, so the answer is taken from the
    // present state.
    return IsLive();
}

bool MuxTcpConnection::HandlePackets()
{
    MuxPacket packet;
    for (;;) {
        const MuxPacketReader::Result result = mReader.Next(packet);
        if (result == MuxPacketReader::UnknownKind) {
            LogErrorTo(gLogNetwork, "MuxTcpConnection::MuxReply: unknown reply from mux (%d)", packet.kind);
            // Without a size the stream cannot be followed past this byte.
            OnSocketError(0);
            return false;
        }
        if (result == MuxPacketReader::NeedMore) {
            // Only for the log: the incomplete bytes stay in the reader until more arrive.
            if (mReader.GetBuffered() > 0 && mReader.GetBuffered() < 3)
                LogDebugTo(gLogNetwork,
                           "MuxTcpConnection::SocketReceive: received less than 3 bytes, cannot extract packet size");
            return true;
        }
        if (mReader.GetBuffered() > 0)
            LogDebugTo(gLogNetwork, "MuxTcpConnection::SocketReceive: got more data than expected (got %d, expected %d)",
                       static_cast<int>(mReader.GetBuffered() + packet.body.size() + 1),
                       static_cast<int>(packet.body.size() + 1));
        Handle(packet);
        // A listener may have closed or destroyed the link meanwhile.
        if (!IsLive() || mState == LinkBad)
            return false;
    }
}

void MuxTcpConnection::Handle(const MuxPacket& packet)
{
    switch (packet.kind) {
    case MuxPacketReader::kData:
        HandleData(packet);
        break;
    case MuxPacketReader::kAck:
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: ack");
        HandleAck(packet);
        break;
    case MuxPacketReader::kConfirmOpen:
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: confirm open");
        HandleConfirmOpen(packet);
        break;
    case MuxPacketReader::kConfirmReconnect:
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: confirm reconnect");
        HandleConfirmReconnect(packet);
        break;
    case MuxPacketReader::kConfirmClose:
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: confirm close");
        HandleConfirmClose();
        break;
    case MuxPacketReader::kPing:
        // Quiet: a server may ping as often as it likes.
        LogDebugTo(gLogNetwork, "MuxTcpConnection::MuxReply: ping");
        break;
    case MuxPacketReader::kConfirmUpstream:
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: confirm upstream");
        break;
    case MuxPacketReader::kTryAgain: {
        LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: tryagain");
        // The reconnect command carries the connection id and the received count, from which the
        // server can tell where to resume. Its answer is handled by HandleConfirmReconnect.
        const std::string command = BuildReconnectCommand();
        LogInfoTo(gLogNetwork, "Sending mux reconnect command: %s", command.c_str() + sizeof kMarker);
        Write(command);
        break;
    }
    default:
        LogErrorTo(gLogNetwork, "MuxTcpConnection::MuxReply: unknown reply from mux (%d)", packet.kind);
        break;
    }
}

void MuxTcpConnection::HandleData(const MuxPacket& packet)
{
    LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReply: data (%d bytes)", static_cast<int>(packet.body.size()));
    std::vector<uint8_t> payload;
    bool usable = true;
    // An empty body skips the cipher and reaches the listener as an empty payload.
    if (mEncrypted && !packet.body.empty()) {
        // The count before this packet is its number, starting at 0, so the increment has to come
        // after decryption.
        usable = MuxCrypto::DecryptPayload(mSessionKey, mPacketsReceived, packet.body.data(), packet.body.size(),
                                           payload);
    } else {
        payload = packet.body;
    }
    // The server counted the packet whatever it holds, and the next one's
    // vector follows from the count.
    ++mPacketsReceived;
    ++mUnacknowledged;
    if (!usable) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::MuxReplyData: Error, data could not be decrypted, dropped");
        return;
    }
    LogDebugTo(gLogNetwork, "data: %s", MaskMuxText(payload.data(), payload.size()).c_str());
    if (mListener != nullptr)
        mListener->OnServerData(payload);
    else
        LogInfoTo(gLogNetwork, "MuxReplyData: no listener present");
}

void MuxTcpConnection::HandleAck(const MuxPacket& packet)
{
    const uint32_t number = ReadLe32(packet.body);
    LogInfoTo(gLogNetwork, "MuxTcpConnection::MuxReplyAck: ccpNr to %d, last previous confirmed %d",
              static_cast<int>(number), static_cast<int>(mLastAcknowledged));
    // The server acknowledges a running total, not single packets. After 5, an ack of 8 drops the
    // three oldest from the sent queue. The 64-bit difference keeps a lower number negative, and
    // nothing is dropped then.
    const int64_t count = int64_t(number) - int64_t(mLastAcknowledged);
    if (count > 0) {
        LogInfoTo(gLogNetwork, "MuxTcpConnection: removing %d out of %d packets in sent queue", static_cast<int>(count),
                  static_cast<int>(mSentQueue.size()));
        // More acknowledged than is held would take the erase past the end, so the queue is just
        // emptied.
        if (count > static_cast<int64_t>(mSentQueue.size())) {
            LogErrorTo(gLogNetwork, "MuxTcpConnection: error, count > quantity");
            mSentQueue.clear();
        } else {
            mSentQueue.erase(mSentQueue.begin(), mSentQueue.begin() + static_cast<std::ptrdiff_t>(count));
        }
    }
    mLastAcknowledged = number;
}

void MuxTcpConnection::HandleConfirmOpen(const MuxPacket& packet)
{
    // Kept for a later reconnect command, which names the link by this id.
    mConnectionId = ReadLe64(packet.body);
    mAckTimer = kAckInterval;
    // Set before the listener is called, so that it finds the link open and may call Close from
    // inside the report.
    mState = LinkOpen;
    if (mListener != nullptr)
        mListener->OnOpened();
    else
        LogInfoTo(gLogNetwork, "MuxReplyConfirmOpen: no listener present");
}

void MuxTcpConnection::HandleConfirmReconnect(const MuxPacket& packet)
{
    const uint32_t number = ReadLe32(packet.body);
    // With 10 packets sent and 7 confirmed, the last 3 go back to the send queue. Equal counts
    // need no resend.
    if (number != mPacketsSent) {
        if (number < mPacketsSent)
            RollbackSentQueue(mPacketsSent - number);
        else
            LogErrorTo(gLogNetwork, "MuxTcpConnection: server confirms %u packets, only %u were sent", number,
                       mPacketsSent);
    }
    mState = LinkOpen;
}

void MuxTcpConnection::RollbackSentQueue(uint32_t count)
{
    LogInfoTo(gLogNetwork, "MuxTcpConnection::RollbackSentQueue: rolling back %i items, %i in sentQueue",
              static_cast<int>(count), static_cast<int>(mSentQueue.size()));
    // With fewer packets held than are to be resent, both queues and the count stay unchanged.
    if (mSentQueue.size() < count)
        return;
    // Taking from the back and putting at the front keeps the order: with b and c to resend and d
    // waiting, the send queue becomes b, c, d. The bytes are reused as they are, already encrypted
    // under their own sequence numbers.
    for (uint32_t i = 0; i < count; ++i) {
        mSendQueue.push_front(std::move(mSentQueue.back()));
        mSentQueue.pop_back();
    }
    // Taken off here because Update counts these packets again when it resends them.
    mPacketsSent -= count;
}

void MuxTcpConnection::HandleConfirmClose()
{
    // The socket and state are settled before the report, so a listener that looks at the link
    // finds it closed.
    SocketClose();
    mState = LinkClosed;
    if (mListener == nullptr) {
        LogInfoTo(gLogNetwork, "MuxReplyClose: no listener present");
        return;
    }
    // A close that was asked for is reported as closed; one the server began by itself counts as a
    // bad connection.
    if (mCloseRequested)
        mListener->OnConnectionClosed();
    else
        mListener->OnBadConnection();
}

void MuxTcpConnection::SendAck()
{
    // Sends the total received since Open, low byte first, not the number since the last ack. A
    // total of 300 goes out as 1, 44, 1, 0, 0.
    const uint8_t ack[5] = {MuxPacketReader::kAck, static_cast<uint8_t>(mPacketsReceived),
                            static_cast<uint8_t>(mPacketsReceived >> 8), static_cast<uint8_t>(mPacketsReceived >> 16),
                            static_cast<uint8_t>(mPacketsReceived >> 24)};
    Write(ack, sizeof ack);
    mUnacknowledged = 0;
}

void MuxTcpConnection::Write(const uint8_t* bytes, size_t count) { mOutput.insert(mOutput.end(), bytes, bytes + count); }

void MuxTcpConnection::Write(const std::string& text)
{
    Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool MuxTcpConnection::FlushOutput()
{
    // Without a socket, success means that nothing was waiting to be sent.
    if (!mSocket)
        return mOutput.empty();
    while (mOutputSent < mOutput.size()) {
        const int64_t count = mSocket->Send(mOutput.data() + mOutputSent, mOutput.size() - mOutputSent);
        if (count < 0)
            return false;
        // The socket takes no more for now; the offset remembers where the next call continues.
        if (count == 0)
            break;
        mOutputSent += static_cast<size_t>(count);
    }
    if (mOutputSent == mOutput.size()) {
        mOutput.clear();
        mOutputSent = 0;
    }
    // Also false without a socket error, when more than 8 MiB is still waiting; callers treat both
    // alike.
    return mOutput.size() - mOutputSent <= kMaxPendingOutput;
}

void MuxTcpConnection::OnSocketError(int error)
{
    LogErrorTo(gLogNetwork, "Network Error %i, State: %s", error, StateName(mState));
    // Only the first error starts the two-second delay. Repeated errors on a bad link must not
    // restart it, or the report to the listener would be put off again.
    if (mState != LinkBad) {
        mState = LinkBad;
        mRetryTimer = kRetryDelay;
        mRetryCounter = 0;
    }
    LogInfoTo(gLogNetwork, "Retrying...");
}

// Starts an orderly close: the link is finished only when the server confirms. Packets still in
// the send queue are no longer written, since Update empties it only while the link is open.
void MuxTcpConnection::Close()
{
    if (mState != LinkOpen) {
        LogErrorTo(gLogNetwork, "MuxTcpConnection::Close: Connection not in OPEN state");
        return;
    }
    mState = LinkClosing;
    LogInfoTo(gLogNetwork, "MuxTcpConnection::Close: sending close request to mux");
    LogInfoTo(gLogNetwork, "Sending mux close command");
    const uint8_t close = MuxPacketReader::kConfirmClose;
    Write(&close, 1);
    // Lets HandleConfirmClose tell this close from one the server started.
    mCloseRequested = true;
    if (!FlushOutput())
        OnSocketError(mSocket ? mSocket->GetLastError() : 0);
}

// Opens no socket itself. It arms the timer and clears the counter, so a bad link calls
// OnBadConnection again after half a second of updates.
void MuxTcpConnection::Retry()
{
    LogInfoTo(gLogNetwork, "MuxTcpConnection::Retry: Retrying...");
    mRetryTimer = kRetryAgainDelay;
    mRetryCounter = 0;
}

// Ends the link at once in any state, without a close command or a report to the listener. When
// called from inside a report, the receive loops notice through IsLive and stop.
void MuxTcpConnection::Destroy()
{
    LogWarningTo(gLogNetwork, "MuxTcpConnection::Destroy: Warning, destroying connection");
    SocketClose();
    mState = LinkClosed;
}

} // namespace Ro3
