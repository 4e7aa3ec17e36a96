/*
 * Runs one HTTP exchange at a time over a socket, driven by polling. Send opens a connection if
 * needed and writes the request; Receive is then called until it returns true, which means
 * finished, with the body or with an empty result and a failure text. mState records the stage,
 * and mOutput holds request bytes the socket has not yet taken. Answers collect in mReceived, or
 * go straight into mBody when a plain 200 answer announces its length. Opening tries the proxy
 * first and the server directly after a proxy failure, and mProxyFailed carries that choice from
 * one open to the next.
 */
#include "net/http/HTTPConnection.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "platform/process/Socket.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/mman.h>

namespace Ro3 {

namespace {

// Serves both the absolute request target and the Host header. The default port 80 is left out, so
// port 8080 gives "name:8080" and port 80 just "name".
void AppendHostAndPort(std::string& text, const String& host, int32_t port)
{
    text.append(host.GetText(), host.GetLength());
    if (port != 80)
        text += ":" + std::to_string(port);
}

// Only the text is folded to lower case, so the prefix must be passed in lower case.
bool BeginsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char a = text[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i])
            return false;
    }
    return true;
}

// A large body is written once from end to end: its pages are asked for in
// huge pages and made present in one call before the bytes come, rather than
// one fault at a time as the receive reaches them (where the system offers
// either on request; elsewhere the advice is ignored).
void AdviseLargeBuffer(uint8_t* data, size_t size)
{
    constexpr uintptr_t kHugePage = 2 * 1024 * 1024;
    constexpr uintptr_t kPage = 4096;
    // Below 8 MiB the buffer is left alone.
    if (size < 4 * kHugePage)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    // Rounds inwards, so that only huge pages lying wholly inside the buffer are advised and
    // neighbouring memory is untouched. A 10 MiB buffer starting at 3 MiB gives the range 4 MiB to
    // 12 MiB.
    const uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    const uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const uintptr_t last = (start + size) & ~(kPage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

} // namespace

HTTPConnection::HTTPConnection(bool persistent, bool nonBlockingOpen)
    : mState(Closed), mHeaderSeen(false), mDirectBody(false), mReceivedSize(0),
      mReceiveBuffer(new uint8_t[kReceiveBufferSize]), mPersistent(persistent), mNonBlockingOpen(nonBlockingOpen),
      mProxyAttempt(false), mProxyFailed(false), mOutputSent(0), mRedirects(0),
      mConnectTimeoutMs(kDefaultConnectTimeoutMs), mIdleTimeoutMs(kDefaultIdleTimeoutMs),
      mRequestTimeLimitMs(kDefaultRequestTimeLimitMs), mProgressWindowMs(kDefaultProgressWindowMs),
      mProgressBytes(kDefaultProgressBytes), mRequestBytes(0), mLastActivity(0), mRequestStart(0)
{
    // Both times start now, so that the limits measure from a real moment and not from 0.
    mLastActivity = Now();
    mRequestStart = mLastActivity;
}

HTTPConnection::~HTTPConnection() { Close(); }

void HTTPConnection::SetTimeouts(int32_t connectMs, int32_t idleMs)
{
    // Zero or a negative value selects the default; it does not switch the limit off.
    mConnectTimeoutMs = connectMs > 0 ? connectMs : kDefaultConnectTimeoutMs;
    mIdleTimeoutMs = idleMs > 0 ? idleMs : kDefaultIdleTimeoutMs;
}

void HTTPConnection::SetRequestTimeLimit(int32_t ms)
{
    mRequestTimeLimitMs = ms > 0 ? ms : kDefaultRequestTimeLimitMs;
}

void HTTPConnection::SetProgressLimit(int32_t windowMs, int32_t minBytes)
{
    mProgressWindowMs = windowMs > 0 ? windowMs : kDefaultProgressWindowMs;
    // Here 0 does switch the check off, because IsTooSlow asks for an unsigned amount below this
    // number.
    mProgressBytes = minBytes > 0 ? minBytes : 0;
}

bool HTTPConnection::WaitForSocket(int32_t timeoutMs)
{
    if (!mSocket || !mSocket->IsValid())
        return false;
    // Open and idle: the request is the next step, nothing to wait for.
    if (mState == Opened)
        return true;
    // A pending connect reports its end as writability, and unsent request bytes need room to
    // write. Otherwise the next event is the answer, so the wait is for reading.
    const bool forWrite = mState == Connecting || !mOutput.empty();
    return mSocket->WaitReady(forWrite, timeoutMs);
}

bool HTTPConnection::HasSocket() const { return mSocket && mSocket->IsValid(); }

void HTTPConnection::SyncReceivedSize()
{
    // The count of this exchange's bytes only grows: it stays when the buffers
    // are handed over or dropped at the end.
    const int32_t size = static_cast<int32_t>(std::min<size_t>(mReceived.size() + mBody.size(), INT32_MAX));
    // Never stores a smaller number; SendRequest therefore sets the 0 for a new request itself.
    if (size > mReceivedSize.load(std::memory_order_relaxed))
        mReceivedSize.store(size, std::memory_order_release);
}

void HTTPConnection::NoteProgress(size_t bytes)
{
    mRequestBytes += bytes;
    // One sample per quarter second: the window's start is found to within that.
    const int64_t now = Now();
    // Samples hold the running total, so replacing the last one loses no bytes. Times 1000 and
    // 1240 both fall in quarter 4 and share a sample, while 1250 begins quarter 5.
    if (!mProgress.empty() && mProgress.back().first / 250 == now / 250)
        mProgress.back() = {now, mRequestBytes};
    else
        mProgress.emplace_back(now, mRequestBytes);
}

// Compares the bytes received within the last window with mProgressBytes. With a window of 30000
// ms at time 100000, samples of 8000 bytes at 69000 and 9000 bytes at 80000 give 9000 - 8000 =
// 1000 bytes for the window.
bool HTTPConnection::IsTooSlow() const
{
    const int64_t now = Now();
    const int64_t windowStart = now - mProgressWindowMs;
    // A request younger than one window is not judged yet, so a slow start is not an error.
    if (mRequestStart > windowStart)
        return false;
    // The bytes received before the window's start: those of the last sample
    // taken before it.
    uint64_t before = 0;
    for (const auto& [time, total] : mProgress) {
        if (time >= windowStart)
            break;
        before = total;
    }
    return mRequestBytes - before < static_cast<uint64_t>(mProgressBytes);
}

void HTTPConnection::SetClock(Clock clock)
{
    mClock = std::move(clock);
    // The new clock may count from another origin, so times taken with the old one cannot be
    // compared with it.
    mLastActivity = Now();
    mRequestStart = mLastActivity;
}

int64_t HTTPConnection::Now() const
{
    if (mClock)
        return mClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void HTTPConnection::Touch() { mLastActivity = Now(); }

// Decides once per answer, as soon as the header is complete, whether the body goes straight into
// mBody. Other answers keep collecting in mReceived and are parsed as a whole by Read.
void HTTPConnection::PrepareBody()
{
    if (mHeaderSeen)
        return;
    const HttpResponseReader::Result result = mReader.Parse(mReceived.data(), mReceived.size(), false);
    // Nothing is marked here, so the next bytes try again; an invalid answer is reported by the
    // later Parse in Read.
    if (result == HttpResponseReader::Invalid || mReader.GetHeaderLength() == 0)
        return;
    mHeaderSeen = true;
    const size_t length = mReader.GetContentLength();
    if (mReader.GetStatusCode() != 200 || mReader.IsChunked() || !mReader.HasContentLength() || length == 0)
        return;
    // The announced length is within the body cap (the reader checked it): one
    // buffer of that size takes the body, with no copy and no regrowth.
    const size_t headerLength = mReader.GetHeaderLength();
    // Body bytes that came together with the header: 10000 bytes received with a header of 300
    // give 9700, cut to the announced length if that is smaller.
    const size_t already = std::min(mReceived.size() - headerLength, length);
    // The order matters: the storage must exist before it is advised, and the assign fits the
    // reserved capacity, so the advised memory is not replaced by a new allocation.
    mBody.reserve(length);
    AdviseLargeBuffer(mBody.data(), length);
    mBody.assign(mReceived.begin() + static_cast<std::ptrdiff_t>(headerLength),
                 mReceived.begin() + static_cast<std::ptrdiff_t>(headerLength + already));
    // The moved bytes leave mReceived, otherwise SyncReceivedSize would count them twice.
    mReceived.resize(headerLength);
    mDirectBody = true;
}

int64_t HTTPConnection::MillisecondsSinceActivity() const { return Now() - mLastActivity; }

String HTTPConnection::BuildRequestText(const String& body) const
{
    std::string text;
    const String path = mPath.IsEmpty() ? String("/") : mPath;
    const bool proxy = HasProxy() && !mProxyFailed;
    if (body.IsEmpty()) {
        text = "GET ";
        if (proxy) {
            text += "http://";
            AppendHostAndPort(text, mHost, mPort);
        }
        text.append(path.GetText(), path.GetLength());
        text += " HTTP/1.0\r\nHost: ";
        AppendHostAndPort(text, mHost, mPort);
        text += "\r\n\r\n";
    } else {
        text = "POST ";
        if (proxy || mPersistent) {
            text += "http://";
            AppendHostAndPort(text, mHost, mPort);
        }
        text.append(path.GetText(), path.GetLength());
        text += mPersistent ? " HTTP/1.1\r\nHost: " : " HTTP/1.0\r\nHost: ";
        AppendHostAndPort(text, mHost, mPort);
        text += "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
        text += std::to_string(body.GetLength());
        text += "\r\n\r\n";
        text.append(body.GetText(), body.GetLength());
    }
    return String(static_cast<int32_t>(text.size()), text.data());
}

void HTTPConnection::NoteOpenFailed()
{
    // Through the proxy: later opens go to the server directly. Directly: the
    // proxy's old failure no longer says which way works (a local proxy that
    // was down while its server restarted is back, and the server's own name
    // may not resolve at all), so the next request tries the proxy again.
    mProxyFailed = mProxyAttempt;
}

// Picks proxy or server, resolves the name and creates the socket without connecting it. The
// address and port to connect to come back through the references. mState is left to the callers,
// which treat a failure differently.
bool HTTPConnection::PrepareSocket(bool allowProxy, uint32_t& address, int32_t& port)
{
    if (mSocket && mSocket->IsValid())
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, socket already exists");
    mSocket.reset();
    // Set before anything can fail, because NoteOpenFailed reads it to tell which way was tried.
    mProxyAttempt = allowProxy && HasProxy() && !mProxyFailed;
    const String& host = mProxyAttempt ? mProxyHost : mHost;
    port = mProxyAttempt ? mProxyPort : mPort;
    if (mProxyAttempt)
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: Proxy %s:%d", mProxyHost.GetText(), mProxyPort);
    if (!Socket::Resolve(std::string(host.GetText(), host.GetLength()), address)) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not resolve host");
        SetFailure("could not resolve host");
        NoteOpenFailed();
        return false;
    }
    auto socket = std::make_unique<Socket>();
    if (!socket->Create()) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, socket creation failed");
        // NoteOpenFailed is not called here: a socket that could not be created says nothing about
        // the proxy.
        SetFailure("socket creation failed");
        return false;
    }
    mSocket = std::move(socket);
    return true;
}

bool HTTPConnection::OpenBlocking(bool allowProxy)
{
    uint32_t address = 0;
    int32_t port = 0;
    if (!PrepareSocket(allowProxy, address, port))
        return false;
    // Waits in place, for mConnectTimeoutMs at most.
    if (!mSocket->ConnectWithin(address, port, mConnectTimeoutMs)) {
        NoteOpenFailed();
        // The error number is read for the log and the failure text before the reset drops the
        // socket that holds it.
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not connect to socket, %d", mSocket->GetLastError());
        SetFailure("refused (could not connect, error " + std::to_string(mSocket->GetLastError()) + ")");
        mSocket.reset();
        return false;
    }
    LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: socket opened");
    mState = Opened;
    return true;
}

bool HTTPConnection::StartConnect(bool allowProxy)
{
    // A connect already under way is kept, not started again.
    if (mState == Connecting)
        return true;
    uint32_t address = 0;
    int32_t port = 0;
    if (!PrepareSocket(allowProxy, address, port)) {
        mState = Error;
        return false;
    }
    switch (mSocket->StartConnect(address, port)) {
    case Socket::Connected:
        mState = Opened;
        return true;
    case Socket::InProgress:
        mState = Connecting;
        // Starts the connect time limit, which CheckConnect measures from the last activity.
        Touch();
        return true;
    default:
        NoteOpenFailed();
        LogErrorTo(gLogNet, "HTTPConnection::SocketOpen: Error, could not connect to socket");
        SetFailure("refused (could not connect, error " + std::to_string(mSocket->GetLastError()) + ")");
        mSocket.reset();
        mState = Error;
        return false;
    }
}

// Returns true once the connect is settled, whether mState is then Opened or Error, and false
// while it is still pending.
bool HTTPConnection::CheckConnect()
{
    if (mState != Connecting)
        return true;
    // A missing socket counts as a refusal, so the poll ends instead of waiting.
    const Socket::PollResult result = mSocket ? mSocket->PollConnect(0) : Socket::Refused;
    if (result == Socket::Pending) {
        if (MillisecondsSinceActivity() <= mConnectTimeoutMs)
            return false;
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: connect timed out");
        SetFailure("time limit: no connection within " + std::to_string(mConnectTimeoutMs / 1000) + " s");
    } else if (result == Socket::Open) {
        LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: socket opened");
        mState = Opened;
        return true;
    }
    LogInfoTo(gLogNet, "HTTPConnection::SocketOpen: could not open");
    // Still Pending here means the time limit ran out, and that reason is already set.
    if (result != Socket::Pending)
        SetFailure("refused (could not connect, error " + std::to_string(mSocket ? mSocket->GetLastError() : 0) + ")");
    NoteOpenFailed();
    mSocket.reset();
    mState = Error;
    return true;
}

// True means settled, so the caller has to look at the state to tell success from failure. A
// failed proxy attempt is followed by a direct one, both when it fails at once and when it fails
// during a later poll.
bool HTTPConnection::PollConnect()
{
    if (mState != Opened && mState != Connecting) {
        // The second start runs only if the first one failed through the proxy; after a failed
        // direct attempt mProxyFailed is false and the poll ends in Error.
        if (!StartConnect(true) && !(mProxyFailed && StartConnect(false)))
            return true;
    }
    if (mState != Connecting && mState != Opened && mState != Error)
        return false;
    if (mState == Connecting && !CheckConnect())
        return false;
    if (mState == Opened)
        return true;
    // The proxy connect failed just now. False is returned if the direct attempt could be started,
    // so the caller polls on; true if that failed as well.
    if (mProxyFailed && mProxyAttempt)
        return !StartConnect(false);
    return true;
}

bool HTTPConnection::Send(const String& body)
{
    if (mState == Sent)
        return false;
    // These are reset here and not in SendRequest, because Redirect also goes through SendRequest:
    // a chain of redirects shares one time limit, one progress record and one redirect count.
    mRedirects = 0;
    mRequestStart = Now();
    mFailure.clear();
    mProgress.clear();
    mRequestBytes = 0;
    return SendRequest(body);
}

// Returns false when no connection could be opened. A failed write returns true with mState at
// Error, and the next Receive then ends the exchange with an empty result.
bool HTTPConnection::SendRequest(const String& body)
{
    if (mState == Sent)
        return false;
    // A kept connection the server has dropped meanwhile is opened anew rather
    // than spending an attempt on it.
    if (mState == Opened && mSocket && mSocket->IsPeerClosed())
        Close();
    if (mState != Opened) {
        // The proxy is tried unless it failed before, and a failure there leads to one direct
        // attempt in the same call.
        bool opened = OpenBlocking(true);
        if (!opened && mProxyFailed)
            opened = OpenBlocking(false);
        if (!opened) {
            mState = Error;
            return false;
        }
        mState = Opened;
    }
    // Kept because Redirect sends the same body again.
    mLastBody = body;
    // Must follow the opening, since a proxy failure there changes the form of the request line.
    const String request = BuildRequestText(body);
    mOutput.assign(request.GetText(), request.GetLength());
    mOutputSent = 0;
    // Whatever an earlier exchange left is dropped, so its bytes cannot be read as part of the new
    // answer.
    mReceived.clear();
    mBadAnswer.clear();
    mBody.clear();
    mHeaderSeen = false;
    mDirectBody = false;
    mReceivedSize.store(0, std::memory_order_release);
    Touch();
    if (!FlushOutput()) {
        SetFailure("send failed (error " + std::to_string(mSocket ? mSocket->GetLastError() : 0) + ")");
        LogErrorTo(gLogNet, "HTTPConnection::SocketSend: Error, send failed");
        LogErrorTo(gLogNet, "HTTPConnection: Network Error %i, retry %s", mSocket ? mSocket->GetLastError() : 0, "yes");
        mSocket.reset();
        mState = Error;
        return true;
    }
    // Sent may still leave bytes in mOutput; Read passes them on before it looks for an answer.
    mState = Sent;
    return true;
}

// Writes as much as the socket takes and returns false only for an error. mOutputSent remembers
// the position between calls, and the empty mOutput at the end switches WaitForSocket to reading.
bool HTTPConnection::FlushOutput()
{
    while (mOutputSent < mOutput.size()) {
        if (!mSocket)
            return false;
        const int64_t sent = mSocket->Send(reinterpret_cast<const uint8_t*>(mOutput.data()) + mOutputSent,
                                           mOutput.size() - mOutputSent);
        if (sent < 0)
            return false;
        if (sent == 0)
            return true; // the rest goes out on a later poll
        mOutputSent += static_cast<size_t>(sent);
        Touch();
    }
    mOutput.clear();
    mOutputSent = 0;
    return true;
}

// Returns false while the answer is incomplete. True ends the exchange: a persistent connection
// with a live socket goes back to Opened for the next request, any other is closed.
bool HTTPConnection::Receive(std::vector<uint8_t>& out)
{
    if (!Read(out))
        return false;
    // Left as it is, because Close would turn Error into Closed and hide the failure.
    if (mState == Error)
        return true;
    if (mPersistent && mSocket && mSocket->IsValid()) {
        mState = Opened;
    } else {
        Close();
    }
    return true;
}

void HTTPConnection::FailExchange(const char* reason, bool errorLevel)
{
    if (errorLevel)
        LogErrorTo(gLogNet, "HTTPConnection: %s, closing", reason);
    else
        LogInfoTo(gLogNet, "HTTPConnection: %s", reason);
    // A more exact reason recorded earlier is kept; this one is only the fallback.
    if (mFailure.empty())
        mFailure = reason;
    mReceived.clear();
    mBody.clear();
    mHeaderSeen = false;
    mDirectBody = false;
    SyncReceivedSize();
    mOutput.clear();
    mOutputSent = 0;
    Close();
}

// One polling step: write what is left of the request, check the limits, take in the bytes at
// hand, then see whether the answer is whole. True means the exchange is over, with out filled or
// empty; false asks for another call.
bool HTTPConnection::Read(std::vector<uint8_t>& out)
{
    out.clear();
    // Without a socket no more bytes can come, so the exchange ends with an empty result.
    if (!mSocket || !mSocket->IsValid()) {
        mReceived.clear();
        mBody.clear();
        SyncReceivedSize();
        return true;
    }
    if (!mOutput.empty() && !FlushOutput()) {
        LogErrorTo(gLogNet, "HTTPConnection::SocketSend: Error, send failed");
        FailExchange("socket error", true);
        return true;
    }
    if (IsTooSlow()) {
        SetFailure("too slow: fewer than " + std::to_string(mProgressBytes) + " bytes in the last " +
                   std::to_string(mProgressWindowMs / 1000) + " s");
        FailExchange("answer too slow", true);
        return true;
    }
    // Counted from Send, so time spent on redirects is included. This bounds an answer that keeps
    // trickling in and so never meets the idle limit.
    if (Now() - mRequestStart > mRequestTimeLimitMs) {
        SetFailure("time limit: no whole answer within " + std::to_string(mRequestTimeLimitMs / 1000) + " s");
        FailExchange("no whole answer within the request time limit", true);
        return true;
    }
    // Everything the socket holds is taken in this step (up to a bound that
    // lets the caller run again), so a step a frame does not cap the rate.
    bool closed = false;
    size_t taken = 0;
    while (taken < kMaxBytesPerStep) {
        int64_t received = 0;
        if (mDirectBody) {
            const size_t used = mBody.size();
            // Bounded by the reserved capacity, so the resize below cannot move the buffer, and by
            // four receive buffers, so that little is enlarged in vain.
            const size_t room = std::min<size_t>(mBody.capacity() - used, 4 * kReceiveBufferSize);
            if (room == 0)
                break;
            mBody.resize(used + room);
            received = mSocket->Receive(mBody.data() + used, room);
            // Cut back to what really came; an error or an empty socket counts as 0 bytes.
            mBody.resize(used + static_cast<size_t>(std::max<int64_t>(received, 0)));
        } else {
            received = mSocket->Receive(mReceiveBuffer.get(), kReceiveBufferSize);
            if (received > 0)
                mReceived.insert(mReceived.end(), mReceiveBuffer.get(), mReceiveBuffer.get() + received);
        }
        // Results from the socket: -2 is an error, -1 means nothing to read for now, 0 means the
        // remote side closed, and a positive number is the count of bytes.
        if (received == -2) {
            SetFailure("socket error " + std::to_string(mSocket->GetLastError()));
            FailExchange("socket error", true);
            return true;
        }
        if (received == -1)
            break;
        if (received == 0) {
            // Closing is not yet a failure: the bytes taken so far are still judged below, and an
            // answer without a length ends in this way.
            closed = true;
            mSocket.reset();
            mState = Closed;
            break;
        }
        taken += static_cast<size_t>(received);
        // Worked out before PrepareBody, which may set mDirectBody and so change the result for
        // this read.
        const bool drained = !mDirectBody && static_cast<size_t>(received) < kReceiveBufferSize;
        if (!mDirectBody)
            PrepareBody();
        // A read that did not fill the buffer took all the socket held: asking
        // again would only find it empty.
        if (drained)
            break;
    }
    if (taken == 0 && !closed) {
        // This limit restarts with every byte sent or received, unlike the one for the whole
        // request.
        if (MillisecondsSinceActivity() > mIdleTimeoutMs) {
            SetFailure("time limit: no data within " + std::to_string(mIdleTimeoutMs / 1000) + " s");
            FailExchange("no data within the time limit", true);
            return true;
        }
        // Nothing new: the answer is as incomplete as it was.
        return false;
    }
    if (taken > 0) {
        Touch();
        NoteProgress(taken);
        // Old samples are dropped, but the last one before the window stays, as IsTooSlow needs
        // its total. With samples at 1000, 2000 and 5000 and a start of 3000, only the first goes.
        const int64_t keepFrom = Now() - mProgressWindowMs;
        while (mProgress.size() > 1 && mProgress[1].first < keepFrom)
            mProgress.pop_front();
    }
    // Counted before the buffers are handed over below, so the final size is not missed.
    SyncReceivedSize();
    if (mDirectBody) {
        const size_t length = mReader.GetContentLength();
        if (mBody.size() < length) {
            // The body is short: with the connection open the rest may still come, while after a
            // close it never will.
            if (!closed)
                return false;
            SetFailure("closed before the announced length");
            FailExchange("remote closed before the announced length", true);
            return true;
        }
        // The swap hands the buffer to the caller without copying it.
        out.swap(mBody);
        mBody.clear();
        mReceived.clear();
        mHeaderSeen = false;
        mDirectBody = false;
        SyncReceivedSize();
        return true;
    }
    // Reads the collected bytes from their beginning each time. The closed flag tells the reader
    // that no more will follow.
    const HttpResponseReader::Result result = mReader.Parse(mReceived.data(), mReceived.size(), closed);
    if (result == HttpResponseReader::Incomplete)
        return false;
    if (result == HttpResponseReader::Invalid) {
        // A remote side that closes without a single byte is logged as information, not as an
        // error.
        if (closed && mReader.GetHeaderLength() == 0 && mReceived.empty()) {
            SetFailure("closed without an answer");
            FailExchange("remote closed without sending data", false);
        } else {
            const std::string reason = mReader.GetError();
            // The kind of failure is found by words in the reader's error text, so rewording those
            // messages changes the prefix chosen here and whether mBadAnswer is kept.
            const bool cap = reason.find("cap") != std::string::npos || reason.find("oversized") != std::string::npos;
            SetFailure((cap ? "size cap: " : "bad answer: ") + reason);
            // Bytes that are no HTTP answer still came from the server: its
            // caller says what, rather than that nothing came.
            if (!cap && mReader.GetHeaderLength() == 0)
                mBadAnswer = mReceived;
            FailExchange(mReader.GetError(), true);
        }
        return true;
    }
    mHeaderSeen = false;
    const int32_t status = mReader.GetStatusCode();
    // Only status 200 delivers a body; with other codes out stays empty.
    if (status == 200) {
        if (!mReader.ExtractBody(mReceived.data(), mReceived.size(), out)) {
            LogErrorTo(gLogNet, "HTTPConnection: answer without a body");
            SetFailure("empty answer (status 200 without a body)");
        }
        mReceived.clear();
        SyncReceivedSize();
        return true;
    }
    mReceived.clear();
    SyncReceivedSize();
    if (status == 301 || status == 302) {
        LogInfoTo(gLogNet, "HTTPConnection: HTTP Response code %i", status);
        const String location = mReader.GetLocation();
        // The new request is on its way, so the exchange goes on and the caller keeps polling.
        if (Redirect(location))
            return false;
        if (mFailure.empty())
            SetFailure("redirect (status " + std::to_string(status) + ") not followed");
        return true;
    }
    LogErrorTo(gLogNet, "HTTPConnection: HTTP Response code %i", status);
    SetFailure("status " + std::to_string(status));
    // The rest of an error answer's body may still come: it must not be taken
    // for the next answer on a kept connection.
    Close();
    return true;
}

// Works out the new host, port and path and sends the last request there. False means the redirect
// was refused or its request did not get out; mState is tested too, since SendRequest returns true
// after a failed write.
bool HTTPConnection::Redirect(const String& locationText)
{
    Close();
    // At most kMaxRedirects are followed per Send, which ends a loop of servers pointing at each
    // other.
    if (++mRedirects > kMaxRedirects) {
        LogErrorTo(gLogNet, "HTTPConnection: more than %d redirects, giving up", kMaxRedirects);
        return false;
    }
    const std::string location(locationText.GetText(), locationText.GetLength());
    if (location.empty()) {
        LogErrorTo(gLogNet, "HTTPConnection: redirect without a location");
        return false;
    }
    // The location becomes part of the request line, where a space or a line break would end the
    // target early.
    for (unsigned char character : location) {
        if (character <= 0x20 || character >= 0x7F) {
            LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
            return false;
        }
    }
    std::string host(mHost.GetText(), mHost.GetLength());
    int32_t port = mPort;
    std::string path;
    const std::string currentPath(mPath.GetText(), mPath.GetLength());
    if (BeginsWithNoCase(location, "http://")) {
        const std::string rest = location.substr(7);
        const size_t slash = rest.find('/');
        // The authority runs up to the first slash: "alpha:8080/new/a" splits into host "alpha",
        // port 8080 and path "/new/a".
        const std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
        path = slash == std::string::npos ? std::string() : rest.substr(slash);
        const size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        port = 80;
        if (colon != std::string::npos) {
            const std::string portText = authority.substr(colon + 1);
            int64_t value = 0;
            bool valid = !portText.empty() && portText.size() <= 5;
            for (char character : portText) {
                valid = valid && character >= '0' && character <= '9';
                value = value * 10 + (character - '0');
            }
            if (!valid || value < 1 || value > 65535) {
                LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
                return false;
            }
            port = static_cast<int32_t>(value);
        }
        // User information, or a query or fragment directly after the host, is refused, as these
        // would end up in the host name.
        if (host.empty() || host.find('@') != std::string::npos || host.find('?') != std::string::npos ||
            host.find('#') != std::string::npos) {
            LogErrorTo(gLogNet, "HTTPConnection: bad redirect location");
            return false;
        }
    } else if (location.find("://") != std::string::npos || location.rfind("//", 0) == 0) {
        // Covers other schemes and the "//host" form.
        LogErrorTo(gLogNet, "HTTPConnection: redirect to an unsupported location refused");
        return false;
    } else if (location[0] == '/') {
        path = location;
    } else {
        // The query is cut off first because it may contain slashes. From "/a/b?x=1" the location
        // "c" gives "/a/c".
        const std::string directory = currentPath.substr(0, currentPath.find('?'));
        const size_t lastSlash = directory.rfind('/');
        path = lastSlash == std::string::npos ? location : directory.substr(0, lastSlash + 1) + location;
    }
    // The old query is carried over when the new path has none, so the example becomes "/a/c?x=1".
    const size_t query = currentPath.find('?');
    if (query != std::string::npos && query > 0 && path.find('?') == std::string::npos)
        path += currentPath.substr(query);
    const String newHost(static_cast<int32_t>(host.size()), host.data());
    // A request with a body stays on the same host and port; a GET may move to another server.
    if (!mLastBody.IsEmpty() && (!newHost.EqualsNoCase(mHost) || port != mPort)) {
        LogErrorTo(gLogNet, "HTTPConnection: redirect of a request body to another server refused");
        return false;
    }
    // Copied first because SetServer clears the proxy, which has to stay in use for the new
    // server.
    const String proxyHost = mProxyHost;
    const int32_t proxyPort = mProxyPort;
    SetServer(newHost, port, String(static_cast<int32_t>(path.size()), path.data()));
    SetProxy(proxyHost, proxyPort);
    // The new server is opened with the time-limited connect, also for a
    // connection that opens without blocking: the redirect is one step of Receive.
    return SendRequest(mLastBody) && mState == Sent;
}

// May be called in any state and repeatedly. mReceived and the failure text are left alone, so a
// caller can still ask why the exchange ended.
void HTTPConnection::Close()
{
    if (mSocket && mSocket->IsValid()) {
        mSocket->Shutdown();
        mSocket->Close();
    }
    // Unsent request bytes go with the socket, so they cannot slip into a later connection.
    mSocket.reset();
    mOutput.clear();
    mOutputSent = 0;
    // A body abandoned half-way gives its buffer back at once.
    std::vector<uint8_t>().swap(mBody);
    mDirectBody = false;
    mHeaderSeen = false;
    SyncReceivedSize();
    mState = Closed;
}

void HTTPConnection::Disconnect() { Close(); }

} // namespace Ro3
