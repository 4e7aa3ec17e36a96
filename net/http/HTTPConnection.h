#pragma once
// A small HTTP/1.0 and HTTP/1.1 client connection: one TCP socket to one server
// (optionally through an HTTP proxy), one request and one answer at a time,
// polled from the main thread. A persistent connection speaks HTTP/1.1 and keeps
// its socket after an answer; any other closes it. Every attempt is bounded:
// the connect, the wait for data and the whole request (redirects included, so
// that a server dripping a byte at a time cannot hold it for ever) have time
// limits, an answer that brings fewer than a few KiB in the last half minute
// ends as too slow, the answer has size caps,
// and redirects are followed at most three times (a request body only to the
// same host and port). An open that fails through the proxy is made again
// directly, and later opens go directly until a direct open fails too; the
// next request then tries the proxy again. States: 0 closed, 1 open,
// 2 connecting, 5 request sent, 13 error.
#include "net/http/Connection.h"
#include "net/http/HttpResponseReader.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace Ro3 {

class Socket;

class HTTPConnection : public Connection {
public:
    enum State { Closed = 0, Opened = 1, Connecting = 2, Sent = 5, Error = 13 };

    static constexpr int32_t kReceiveBufferSize = 65536;
    static constexpr int32_t kMaxRedirects = 3;
    static constexpr int32_t kDefaultConnectTimeoutMs = 10000;
    static constexpr int32_t kDefaultIdleTimeoutMs = 30000;
    static constexpr int32_t kDefaultRequestTimeLimitMs = 120000;
    // An answer still under way after this window must have brought at least
    // kDefaultProgressBytes within its last stretch of that length.
    static constexpr int32_t kDefaultProgressWindowMs = 30000;
    static constexpr int32_t kDefaultProgressBytes = 4096;
    // What one receive step takes at most before it lets its caller run again.
    static constexpr size_t kMaxBytesPerStep = 16 * 1024 * 1024;
    // Milliseconds on a steady clock; tests may give their own.
    using Clock = std::function<int64_t()>;

    HTTPConnection(bool persistent, bool nonBlockingOpen);
    ~HTTPConnection() override;

    // Answers false when a request is waiting or no connection could be opened.
    bool Send(const String& body) override;
    // True when this exchange is over; the body of a 200 answer is then in out.
    bool Receive(std::vector<uint8_t>& out) override;
    bool PollConnect() override;
    void Close() override;
    void Disconnect() override;
    int32_t GetStatusCode() const override { return mReader.GetStatusCode(); }
    // The bytes of the current exchange's answer received so far (kept when it
    // ends, until the next request); safe to read from another thread while a
    // transfer's worker receives.
    int32_t GetReceivedSize() const override { return mReceivedSize.load(std::memory_order_acquire); }
    int32_t GetContentLength() const override { return static_cast<int32_t>(mReader.GetContentLength()); }

    // Settable limits; a time of 0 or less keeps the default.
    void SetTimeouts(int32_t connectMs, int32_t idleMs);
    void SetRequestTimeLimit(int32_t ms);
    // The least progress of an answer: minBytes within every windowMs once the
    // request is that old; a window of 0 or less keeps the default.
    void SetProgressLimit(int32_t windowMs, int32_t minBytes);
    // Waits up to timeoutMs until the socket has something for the exchange
    // under way (an answer to read, a connect or request output to finish);
    // true when it has. Without a socket it answers false at once.
    bool WaitForSocket(int32_t timeoutMs);
    // Why the last exchange ended without an answer ("refused", "time limit",
    // "too slow", "size cap", "status 500" ...); empty while none failed.
    const std::string& GetFailureText() const { return mFailure; }
    // What came of the last exchange when it was no HTTP answer at all (no
    // status line and header before the close, a header that cannot be
    // read): an answer, only unreadable; empty otherwise.
    const std::vector<uint8_t>& GetBadAnswer() const { return mBadAnswer; }
    bool HasSocket() const;
    // The clock of the idle, polled-connect and request limits (a blocking open
    // waits on the system clock); null for the steady clock.
    void SetClock(Clock clock);
    void SetCaps(size_t headerCap, size_t bodyCap) { mReader.SetCaps(headerCap, bodyCap); }

    int32_t GetState() const { return mState; }
    bool IsPersistent() const { return mPersistent; }
    // True while opens pass the proxy by for the server directly.
    bool IsProxyFailed() const { return mProxyFailed; }
    // The request text for a body, as Send writes it.
    String BuildRequestText(const String& body) const;

private:
    bool SendRequest(const String& body);
    bool OpenBlocking(bool allowProxy);
    bool StartConnect(bool allowProxy);
    bool CheckConnect();
    bool PrepareSocket(bool allowProxy, uint32_t& address, int32_t& port);
    // Writes what is left of the request; false on a socket error.
    bool FlushOutput();
    bool Read(std::vector<uint8_t>& out);
    bool Redirect(const String& location);
    void FailExchange(const char* reason, bool errorLevel);
    void SetFailure(std::string text) { mFailure = std::move(text); }
    // Records received bytes for the progress limit; false when the answer is
    // too slow.
    void NoteProgress(size_t bytes);
    bool IsTooSlow() const;
    // Parses the header once it is there; a 200 answer with an announced
    // length then gets its body buffer of that size, read into directly.
    void PrepareBody();
    void SyncReceivedSize();
    // Records which way an open failed, for the choice of the next open.
    void NoteOpenFailed();
    void Touch();
    int64_t Now() const;
    int64_t MillisecondsSinceActivity() const;

    int32_t mState;
    std::unique_ptr<Socket> mSocket;
    std::vector<uint8_t> mReceived;
    std::vector<uint8_t> mBadAnswer;
    // The body of an answer whose length was announced, received in place.
    std::vector<uint8_t> mBody;
    bool mHeaderSeen;
    bool mDirectBody;
    std::atomic<int32_t> mReceivedSize;
    std::string mFailure;
    std::unique_ptr<uint8_t[]> mReceiveBuffer;
    bool mPersistent;
    bool mNonBlockingOpen;
    bool mProxyAttempt;
    bool mProxyFailed;
    String mLastBody;
    std::string mOutput;
    size_t mOutputSent;
    HttpResponseReader mReader;
    int32_t mRedirects;
    int32_t mConnectTimeoutMs;
    int32_t mIdleTimeoutMs;
    int32_t mRequestTimeLimitMs;
    int32_t mProgressWindowMs;
    int32_t mProgressBytes;
    // (time, bytes received so far in this request) at most a few a second.
    std::deque<std::pair<int64_t, uint64_t>> mProgress;
    uint64_t mRequestBytes;
    Clock mClock;
    int64_t mLastActivity;
    int64_t mRequestStart;
};

} // namespace Ro3
