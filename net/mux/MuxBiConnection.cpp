/*
 * Runs a two-way packet link over separate HTTP requests, each carrying one text command and held
 * in a record with its transfer. Open issues the first command; after that Update drives
 * everything: it polls the records, repeats failed ones, passes answers to HandleAnswer, and
 * starts the next queued packet and a waiting receive. Packets are numbered per direction by
 * mSendNumber and mReceiveNumber, which also feed the encryption, so a skipped or doubled count
 * would break the packets that follow. Listener callbacks may drop or restart the link, so state
 * and records are settled before they are called.
 */
#include "net/mux/MuxBiConnection.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/http/HttpTransfer.h"
#include "net/mux/MuxListener.h"
#include "net/mux/MuxTcpConnection.h"
#include "net/mux/SixBitText.h"
#include "net/protocol/ProxySettings.h"

#include <cctype>

namespace Ro3 {

namespace {

bool StartsWith(const std::vector<uint8_t>& body, const char* word)
{
    // The length is compared first, so a body shorter than the word is never read past its end.
    const size_t length = std::char_traits<char>::length(word);
    return body.size() >= length && std::equal(word, word + length, body.begin());
}

std::string ToText(const String& text) { return std::string(text.GetText(), static_cast<size_t>(text.GetLength())); }

} // namespace

const char* const MuxBiConnection::kPath = "/mux";

MuxBiConnection::MuxBiConnection()
    : mProxyPort(0), mUseProxy(false), mOpenSends(0), mOpenReceives(0), mTransferCounter(0), mSendNumber(0),
      mReceiveNumber(0), mOpenNumber(0)
{
}

MuxBiConnection::~MuxBiConnection() = default;

void MuxBiConnection::SetServer(const String& host, int32_t port, const String& index)
{
    LogInfoTo(gLogNetwork, "MuxBiConnection: SetServer, %s, port: %i, index: %s", host.GetText(), port,
              index.GetText());
    mHost = host;
    mPort = port;
    mIndex = index;
    // Exchanges with the former server end here without a close command and without a call to the
    // listener.
    DropAll();
    mState = LinkClosed;
    LogInfoTo(gLogNetwork, "MuxBiConnection: State: CLOSED");
    String proxyHost;
    int32_t proxyPort = 0;
    mUseProxy = ReadProxySettings(proxyHost, proxyPort) && !proxyHost.IsEmpty();
    mProxyHost = mUseProxy ? proxyHost : String();
    mProxyPort = mUseProxy ? proxyPort : 0;
    if (mUseProxy)
        LogInfoTo(gLogNetwork, "MuxBiConnection: Setting default proxy %s",
                  MaskProxyCredentials(ToText(mProxyHost)).c_str());
}

// Takes the proxy from the caller instead of the settings, and turns the index into decimal text,
// since commands carry it as text.
void MuxBiConnection::SetServer(const String& host, int32_t port, int32_t index, const String& proxyHost,
                                int32_t proxyPort)
{
    LogInfoTo(gLogNetwork, "MuxBiConnection: SetServer, %s, port: %i, index: %i, proxy: %s, proxyport: %i",
              host.GetText(), port, index, MaskProxyCredentials(ToText(proxyHost)).c_str(), proxyPort);
    String text;
    StringFormat(text, "%d", index);
    mHost = host;
    mPort = port;
    mIndex = text;
    DropAll();
    mState = LinkClosed;
    mUseProxy = !proxyHost.IsEmpty();
    mProxyHost = proxyHost;
    mProxyPort = proxyPort;
}

void MuxBiConnection::DropAll()
{
    // Destroying a record destroys its transfer, which stops the worker and closes its connection.
    // Packets under way or queued are lost; setting mState is left to the caller.
    mRecords.clear();
    mQueued.clear();
    mOpenSends = 0;
    mOpenReceives = 0;
}

// Sends purely alphanumeric ASCII as it is and marks the rest with a leading star: "abc1" stays
// "abc1", while "a&b" becomes a star and its six-bit text. A star is not alphanumeric, so the two
// forms cannot be confused, and an ampersand in the data cannot be taken for a field separator.
// Empty data gives an empty text.
std::string MuxBiConnection::EncodePayload(const std::vector<uint8_t>& data)
{
    bool plain = true;
    for (uint8_t byte : data)
        if (!std::isalnum(byte) || byte > 127) {
            plain = false;
            break;
        }
    if (plain)
        return std::string(data.begin(), data.end());
    return "*" + SixBitEncode(data);
}

// Joins the fields of a command with ampersands. An empty result means that there is no command to
// send, and StartTransfer then gives up on the record.
std::string MuxBiConnection::BuildCommand(int32_t type, uint32_t sid, uint32_t rid,
                                          const std::vector<uint8_t>& data) const
{
    const std::string index = ToText(mIndex);
    auto payload = [&]() -> std::string {
        if (!mEncrypted)
            return EncodePayload(data);
        std::vector<uint8_t> cipher;
        // The packet's number goes into the encryption, so a resend has to keep the sid that its
        // record was given.
        if (!MuxCrypto::EncryptPayload(mSessionKey, sid, data, cipher))
            return std::string();
        return EncodePayload(cipher);
    };
    switch (type) {
    case TypeOpen: {
        if (!mEncrypted)
            return "open&" + index + "&" + std::to_string(mOpenNumber);
        const std::string key = WrappedKeyText();
        // Without the wrapped key the server could not read the session's packets, so no open
        // command is made at all.
        if (key.empty())
            return std::string();
        return "cryptoopen&" + index + "&" + std::to_string(mOpenNumber) + "&" + key;
    }
    case TypeSend:
        // With connection id ab12, sid 7 and the plain data "hi" this gives "send&ab12&7&hi".
        return "send&" + mConnectionId + "&" + std::to_string(sid) + "&" + payload();
    case TypeSendReceive:
        // The receive number stands before the send number: id ab12, rid 3, sid 7, counter 9 and
        // "hi" give "sr&ab12&3&7&1&9&hi".
        return "sr&" + mConnectionId + "&" + std::to_string(rid) + "&" + std::to_string(sid) + "&1&" +
               std::to_string(mTransferCounter) + "&" + payload();
    case TypeReceive:
        return "receive&" + mConnectionId + "&" + std::to_string(rid) + "&1&" + std::to_string(mTransferCounter);
    case TypeClose:
        return "close&" + mConnectionId;
    default:
        return std::string();
    }
}

// Starts a new session from a closed link; without a host or a port it does nothing. The queue is
// kept, so packets queued beforehand go out once the link is open.
void MuxBiConnection::Open(bool encrypted)
{
    if (mHost.IsEmpty() || mPort <= 0)
        return;
    if (mState != LinkClosed) {
        LogErrorTo(gLogNetwork, "MuxBiConnection: Connection is not closed, can not open");
        return;
    }
    mEncrypted = encrypted;
    // Both directions number their packets from 0 in each session.
    mSendNumber = 0;
    mReceiveNumber = 0;
    mTransferCounter = 0;
    mPacketsSent = 0;
    mPacketsReceived = 0;
    mConnectionId.clear();
    if (mEncrypted) {
        // The key has to exist before StartRecord below, which builds the open command at once.
        MuxCrypto::MakeSessionKey(mSessionKey);
        LogInfoTo(gLogNetwork, "MuxBiConnection: Opening encrypted connection to MUX");
    } else {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Opening connection to MUX");
    }
    // Chosen once per Open, so a repeated open command carries the same number.
    mOpenNumber = MakeOpenNumber();
    auto record = std::make_unique<Record>();
    record->type = TypeOpen;
    StartRecord(std::move(record));
    mState = LinkOpening;
    LogInfoTo(gLogNetwork, "MuxBiConnection: State: OPENING");
}

void MuxBiConnection::SendPacket(MuxRequest* request)
{
    std::vector<uint8_t> data;
    // A null request is sent as an empty packet.
    if (request != nullptr)
        request->GetRequestData(data);
    SendData(data);
}

void MuxBiConnection::SendData(const std::vector<uint8_t>& data)
{
    // The number logged is the one the packet will get: with mSendNumber 5 and two packets
    // waiting, those take 5 and 6 and this one 7.
    LogInfoTo(gLogNetwork, "MuxBiConnection: Queuing send request as #%i",
              static_cast<int>(mSendNumber + mQueued.size()));
    mQueued.push_back(data);
}

void MuxBiConnection::StartRecord(std::unique_ptr<Record> record)
{
    // The reference stays good when mRecords grows, because the vector moves only the owning
    // pointers and not the records.
    Record& added = *record;
    mRecords.push_back(std::move(record));
    if (!StartTransfer(added)) {
        // A record whose command could not be built is found by its address and removed, or it
        // would stay in the table without a transfer.
        for (size_t i = 0; i < mRecords.size(); ++i)
            if (mRecords[i].get() == &added) {
                mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
}

bool MuxBiConnection::StartTransfer(Record& record)
{
    // Raised before the command is built because the command contains it, and taken back on
    // failure so that no value is skipped. Each attempt, resends included, thus gets a new
    // counter.
    ++mTransferCounter;
    const std::string command = BuildCommand(record.type, record.sid, record.rid, record.data);
    if (command.empty()) {
        LogErrorTo(gLogNetwork, "MuxBiConnection: Error, no mux command created, breaking");
        --mTransferCounter;
        return false;
    }
    LogInfoTo(gLogNetwork, "MuxBiConnection: resCmd: %d, muxCmd: %s", record.type,
              MaskMuxText(reinterpret_cast<const uint8_t*>(command.data()), command.size()).c_str());
    LogInfoTo(gLogNetwork, "MuxBiConnection: open Connections, send: %i, recv: %i", mOpenSends, mOpenReceives);
    // Ends the old transfer before the new one is built; the assignment alone would do it the
    // other way round.
    record.transfer.reset();
    record.transfer = std::make_unique<HttpTransfer>(mHost, mPort, String(kPath), String(command.c_str()),
                                                     mUseProxy ? mProxyHost : String(), mUseProxy ? mProxyPort : 0);
    // No clock is at hand here, so the next Update sets the start time.
    record.timed = false;
    // Counted at once, so that later decisions in the same Update see this exchange.
    if (record.type == TypeSend || record.type == TypeSendReceive)
        ++mOpenSends;
    if (record.type == TypeSendReceive || record.type == TypeReceive)
        ++mOpenReceives;
    return true;
}

// Expects a time that moves forward from call to call, in the unit of kTransferTimeout. Both
// counters are rebuilt from the records in each pass.
void MuxBiConnection::Update(double time)
{
    mOpenSends = 0;
    mOpenReceives = 0;
    // The index moves on only when the record stays in place; after an erase it already points to
    // the next one. The size is read anew each round because a listener may empty the table.
    for (size_t i = 0; i < mRecords.size();) {
        Record& record = *mRecords[i];
        // A record without a transfer has given up and waits for Retry; it does not count as open.
        if (!record.transfer) {
            ++i;
            continue;
        }
        if (!record.timed) {
            record.start = time;
            record.timed = true;
        }
        const bool done = record.transfer->IsDone();
        const bool timedOut = time - record.start > kTransferTimeout;
        if (!done && !timedOut) {
            if (record.type == TypeSend || record.type == TypeSendReceive)
                ++mOpenSends;
            if (record.type == TypeSendReceive || record.type == TypeReceive)
                ++mOpenReceives;
            ++i;
            continue;
        }
        // A finished answer is used even when it arrives past the time limit. An empty one counts
        // as a failure, since an answer has to begin with a word to be understood.
        const bool failed = !done ? true : record.transfer->IsFailed() || record.transfer->GetSize() <= 0;
        if (failed) {
            if (timedOut && !done)
                LogInfoTo(gLogNetwork, "MuxBiConnection: Transfer timeout (type: %d, sid: %d, rid: %d)", record.type,
                          static_cast<int>(record.sid), static_cast<int>(record.rid));
            else if (record.transfer->IsFailed())
                LogInfoTo(gLogNetwork, "MuxBiConnection: Transfer failed, offline");
            else
                LogInfoTo(gLogNetwork, "MuxBiConnection: Transfer failed (type: %d, sid: %d, rid: %d), got no data",
                          record.type, static_cast<int>(record.sid), static_cast<int>(record.rid));
            record.transfer.reset();
            // Failures escalate in three stages: resend up to kMaxRetries times, then drop the
            // proxy for the whole link and count afresh, then declare the link bad. A lone record
            // behind a proxy with a limit of 3 gets 4 attempts through it and 4 directly.
            if (record.retries < kMaxRetries) {
                ++record.retries;
                LogInfoTo(gLogNetwork, "MuxBiConnection: increasing retry count on transfer (type: %d, sid: %d, rid: %d)",
                          record.type, static_cast<int>(record.sid), static_cast<int>(record.rid));
            } else if (mUseProxy) {
                mUseProxy = false;
                record.retries = 0;
                LogInfoTo(gLogNetwork, "MuxBiConnection: switching off proxy");
            } else if (mState != LinkBad) {
                // Set before the listener is called, because Retry works only in this state. The
                // index stays put: if the record survives it is looked at again, and is skipped
                // unless Retry has given it a new transfer.
                mState = LinkBad;
                LogErrorTo(gLogNetwork, "MuxBiConnection: bad connection, giving up");
                LogInfoTo(gLogNetwork, "MuxBiConnection: State: BADCONNECTION");
                if (mListener != nullptr)
                    mListener->OnBadConnection();
                // The listener may have dropped every record.
                continue;
            }
            if (mState != LinkBad) {
                LogInfoTo(gLogNetwork, "MuxBiConnection: resending last request (type: %d, sid: %d, rid: %d)",
                          record.type, static_cast<int>(record.sid), static_cast<int>(record.rid));
                // The record keeps its sid, rid and data, so the same packet goes out again under
                // a new transfer counter.
                StartTransfer(record);
            }
            ++i;
            continue;
        }
        // The body is moved out first, since erasing the record destroys its transfer.
        std::vector<uint8_t> body = record.transfer->TakeData();
        // The record leaves the table before the listener hears of the
        // answer, which may drop or restart the whole link.
        mRecords.erase(mRecords.begin() + static_cast<std::ptrdiff_t>(i));
        LogInfoTo(gLogNetwork, "MuxBiConnection: Recieved valid server response, length %d",
                  static_cast<int>(body.size()));
        HandleAnswer(body);
    }
    // One packet leaves per call, in queue order, with its number assigned only now.
    if (mState == LinkOpen && !mQueued.empty()) {
        auto record = std::make_unique<Record>();
        record->data = std::move(mQueued.front());
        mQueued.pop_front();
        // With no receive waiting, the packet's own request doubles as one; otherwise a plain send
        // is enough.
        record->type = mOpenReceives == 0 ? TypeSendReceive : TypeSend;
        record->sid = mSendNumber++;
        record->rid = mReceiveNumber;
        ++mPacketsSent;
        StartRecord(std::move(record));
    }
    // Keeps a receive waiting at the server so that it can deliver at any time. A combined request
    // started just above has already raised mOpenReceives, so no second one is added.
    if ((mState == LinkOpen || mState == LinkClosing) && mOpenReceives == 0 && !mHost.IsEmpty() && mPort > 0) {
        auto record = std::make_unique<Record>();
        record->type = TypeReceive;
        record->rid = mReceiveNumber;
        StartRecord(std::move(record));
    }
}

void MuxBiConnection::HandleAnswer(const std::vector<uint8_t>& body)
{
    // The answer is told apart by its first word alone, and a body that matches none is only
    // logged.
    if (StartsWith(body, "ok")) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Ok");
    } else if (StartsWith(body, "data") || StartsWith(body, "more")) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: recieved DATA");
        HandleData(body);
    } else if (StartsWith(body, "open")) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Connection to MUX was opened");
        // The id lies between the word and one closing byte, which is cut off: nine bytes, "open",
        // "ab12" and the closing byte, give "ab12". Five bytes or fewer give an empty id.
        mConnectionId = body.size() > 5 ? std::string(body.begin() + 4, body.end() - 1) : std::string();
        LogInfoTo(gLogNetwork, "MuxBiConnection: mux connection id: %s",
                  MaskMuxText(reinterpret_cast<const uint8_t*>(mConnectionId.data()), mConnectionId.size()).c_str());
        // Set before OnOpened so that the listener finds the link open; queued packets start to
        // leave in this same Update.
        mState = LinkOpen;
        LogInfoTo(gLogNetwork, "MuxBiConnection: State: OPEN");
        if (mListener != nullptr)
            mListener->OnOpened();
    } else if (StartsWith(body, "close")) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Connection to MUX was closed");
        LogInfoTo(gLogNetwork, "MuxBiConnection: Deleted %i transfers, %i queued packets",
                  static_cast<int>(mRecords.size()), static_cast<int>(mQueued.size()));
        // Everything is dropped before the callback, so a listener that calls Open from it does
        // not lose its new record.
        DropAll();
        mState = LinkClosed;
        if (mListener != nullptr)
            mListener->OnConnectionClosed();
    } else if (StartsWith(body, "wrongsorted")) {
        // This answer and the next are only logged; the packet is not sent again.
        LogInfoTo(gLogNetwork, "MuxBiConnection: wrong packet order");
    } else if (StartsWith(body, "toolong")) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: packet was too long");
    } else {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Unknown response");
        LogDebugTo(gLogNetwork, "data: '%s'", MaskMuxText(body.data(), body.size()).c_str());
    }
}

// Unpacks the packets after the four-letter word, each a two-byte little-endian length followed by
// its bytes. The word followed by 02 00 "hi" 00 00 holds two packets, "hi" and an empty one.
void MuxBiConnection::HandleData(const std::vector<uint8_t>& body)
{
    // The word alone ends a receive without a packet, so the receive number stays.
    if (body.size() == 4) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: no packet >DATA<");
        return;
    }
    if (body.size() == 6) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: empty packet >DATA00<");
        if (body[4] != 0 || body[5] != 0)
            LogErrorTo(gLogNetwork, "MuxBiConnection: ERROR: length field is not 0");
        // The lone empty packet is counted but not passed on, whereas an empty packet within a
        // longer answer does reach the listener.
        ++mReceiveNumber;
        ++mPacketsReceived;
        return;
    }
    size_t at = 4;
    while (at < body.size()) {
        if (body.size() - at < 2) {
            LogErrorTo(gLogNetwork, "MuxBiConnection: ERROR: packet length cut off");
            return;
        }
        // The bytes 01 02 mean 1 + 2 * 256 = 513.
        const size_t length = size_t(body[at]) | (size_t(body[at + 1]) << 8);
        at += 2;
        // Packets before the broken one are already delivered and counted; the rest of the answer
        // is given up.
        if (body.size() - at < length) {
            LogErrorTo(gLogNetwork, "MuxBiConnection: ERROR: packet of %d bytes runs past the answer",
                       static_cast<int>(length));
            return;
        }
        std::vector<uint8_t> payload(body.begin() + static_cast<std::ptrdiff_t>(at),
                                     body.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        bool usable = true;
        if (mEncrypted && !payload.empty()) {
            std::vector<uint8_t> plain;
            // Uses the number before it is raised below, as the packet was encrypted under its own
            // number.
            usable = MuxCrypto::DecryptPayload(mSessionKey, mReceiveNumber, payload.data(), payload.size(), plain);
            payload.swap(plain);
        }
        // Counted even when decryption failed, or every later packet would be decrypted under the
        // wrong number.
        ++mReceiveNumber;
        ++mPacketsReceived;
        if (!usable) {
            LogErrorTo(gLogNetwork, "MuxBiConnection: Error, data could not be decrypted, dropped");
            continue;
        }
        LogDebugTo(gLogNetwork, "MuxBiConnection: recieved %i bytes data: %s", static_cast<int>(payload.size()),
                   MaskMuxText(payload.data(), payload.size()).c_str());
        const int32_t before = mState;
        if (mListener != nullptr)
            mListener->OnServerData(payload);
        // A listener that dropped the link ends this answer.
        if (mState != before && (mState == LinkClosed || mState == LinkBad))
            return;
    }
}

// Asks the server to close; the link counts as closed only once the "close" answer reaches
// HandleAnswer. Packets still queued are not sent meanwhile, as Update sends them only while the
// link is open.
void MuxBiConnection::Close()
{
    LogInfoTo(gLogNetwork, "MuxBiConnection: Closing connection to MUX");
    if (mState == LinkClosed) {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Connection already closed");
    } else if (mState == LinkOpen || mState == LinkBad) {
        auto record = std::make_unique<Record>();
        record->type = TypeClose;
        StartRecord(std::move(record));
        mState = LinkClosing;
        LogInfoTo(gLogNetwork, "MuxBiConnection: State: CLOSING");
    } else {
        LogInfoTo(gLogNetwork, "MuxBiConnection: Got close in wrong state");
    }
}

// Revives a link that was declared bad, with a fresh retry count for the records that had used
// theirs up. In other states it does nothing.
void MuxBiConnection::Retry()
{
    if (mState != LinkBad)
        return;
    LogInfoTo(gLogNetwork, "MuxBiConnection: Retry");
    bool restarted = false;
    for (size_t i = 0; i < mRecords.size(); ++i) {
        Record& record = *mRecords[i];
        if (record.retries != kMaxRetries)
            continue;
        record.retries = 0;
        if (!restarted) {
            restarted = true;
            // The first such record decides the state: a failed open resumes as opening, anything
            // else as an open link with its old connection id and numbers.
            mState = record.type == TypeOpen ? LinkOpening : LinkOpen;
            LogInfoTo(gLogNetwork,
                      record.type == TypeOpen ? "MuxBiConnection: State: OPENING" : "MuxBiConnection: State: OPEN");
        }
        // Every exchange that gave up starts again: one left without a
        // transfer would never be tried again, and its data would be lost.
        if (!record.transfer)
            StartTransfer(record);
    }
    LogInfoTo(gLogNetwork, "MuxBiConnection: Queue lengh is %i", static_cast<int>(mRecords.size()));
}

// Ends the link locally without a close command to the server. The listener is told even when the
// link was closed already.
void MuxBiConnection::Destroy()
{
    LogInfoTo(gLogNetwork, "MuxBiConnection: Destroying connection to MUX");
    DropAll();
    mState = LinkClosed;
    if (mListener != nullptr)
        mListener->OnConnectionClosed();
}

} // namespace Ro3
