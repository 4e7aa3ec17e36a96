/*
 * Carries one request through its connection in small steps: Step polls a deferred open, sends the
 * stored body once the connection is open, then reads until Receive reports the end. Either the
 * caller drives Step through IsDone, or a worker thread loops over it and IsDone merely checks
 * mWorkerDone. Worker and owner share mData without a lock, so it belongs to the worker until
 * mWorkerDone is set or the thread is joined.
 */
#include "net/http/HttpTransfer.h"

#include "net/http/HTTPConnection.h"
#include "net/protocol/ProxySettings.h"

#include <algorithm>
#include <chrono>

namespace Ro3 {

HttpTransfer::HttpTransfer(HTTPConnection* connection, const String& body)
    : mConnection(connection), mOwnsConnection(false), mDeferredSend(false), mDone(false), mBackground(false),
      mWorkerDone(false), mStopWorker(false)
{
    if (mConnection != nullptr)
        mConnection->Send(body);
}

HttpTransfer::HttpTransfer(HTTPConnection* connection, const String& body, bool deferredSend, bool ownsConnection)
    : mConnection(connection), mOwnsConnection(ownsConnection), mDeferredSend(deferredSend), mDone(false),
      mBackground(false), mWorkerDone(false), mStopWorker(false)
{
    // With a null connection there is nothing to store or send: IsDone is true at once and
    // IsFailed is true as well.
    if (mConnection == nullptr)
        return;
    if (mDeferredSend)
        mDeferredBody = body;
    else
        mConnection->Send(body);
}

HTTPConnection* HttpTransfer::MakeConnection(const String& host, int32_t port, const String& path,
                                             const String& proxyHost, int32_t proxyPort)
{
    auto* connection = new HTTPConnection(false, true);
    connection->SetServer(host, port, path);
    // A host that "no_proxy" names is reached directly, as every other
    // program on the machine reaches it.
    if (!proxyHost.IsEmpty() && !IsProxyBypassed(host))
        connection->SetProxy(proxyHost, proxyPort);
    return connection;
}

HttpTransfer::HttpTransfer(const String& host, int32_t port, const String& path, const String& body,
                           const String& proxyHost, int32_t proxyPort)
    : HttpTransfer(MakeConnection(host, port, path, proxyHost, proxyPort), body, true, true)
{
    // No thread starts here; the first IsDone does that, so a transfer that is never polled sends
    // nothing.
    mBackground = true;
}

HttpTransfer::~HttpTransfer()
{
    // The worker uses mConnection and mData, so it has to be gone before either is closed or
    // freed.
    StopWorker();
    if (mConnection == nullptr)
        return;
    if (mOwnsConnection) {
        mConnection->Close();
        delete mConnection;
    } else if (!mDone && mConnection->GetState() == HTTPConnection::Sent) {
        mConnection->Close();
    }
}

void HttpTransfer::StopWorker()
{
    if (!mWorker.joinable())
        return;
    mStopWorker.store(true, std::memory_order_release);
    // The join can last as long as the worker's current step plus one socket wait.
    mWorker.join();
}

void HttpTransfer::WorkerMain()
{
    // The socket wait is short so that a stop, the time limits and a clock
    // given by a test are seen soon.
    constexpr int32_t kWaitMs = 50;
    while (!mStopWorker.load(std::memory_order_acquire)) {
        if (Step())
            break;
        // Without a socket the wait cannot pace the loop, so the 5 ms sleep keeps it from
        // spinning.
        if (!mConnection->WaitForSocket(kWaitMs) && !mConnection->HasSocket())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // This release store pairs with the acquire loads in IsDone and GetFailureText: an owner that
    // reads true also sees everything the worker wrote to mData.
    mWorkerDone.store(true, std::memory_order_release);
}

bool HttpTransfer::IsDone()
{
    if (mConnection == nullptr)
        return true;
    if (mDone)
        return true;
    if (mBackground) {
        // The mWorkerDone test keeps a worker that has ended and been joined from being started a
        // second time.
        if (!mWorker.joinable() && !mWorkerDone.load(std::memory_order_acquire)) {
            mWorker = std::thread([this] { WorkerMain(); });
            return false;
        }
        if (!mWorkerDone.load(std::memory_order_acquire))
            return false;
        if (mWorker.joinable())
            mWorker.join();
        mDone = true;
        return true;
    }
    if (Step())
        mDone = true;
    return mDone;
}

bool HttpTransfer::WaitUntilDone(int32_t budgetMs)
{
    // A negative budget counts as 0, which still gives one IsDone call before the result is false.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(budgetMs, 0));
    // While the answer is awaited the socket is waited on first: a read before
    // the wait would find nothing and only cost a call into the system.
    if (!mBackground && !mDone && mConnection != nullptr && mConnection->GetState() == HTTPConnection::Sent)
        mConnection->WaitForSocket(std::max(budgetMs, 0));
    for (;;) {
        if (IsDone())
            return true;
        // The cast cuts to whole milliseconds: with 0.6 ms left the count is 0 and the wait ends.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (mBackground) {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(1)));
        } else if (!mConnection->WaitForSocket(static_cast<int32_t>(left.count())) && !mConnection->HasSocket()) {
            // Nothing to wait on (a failed open): the next IsDone says so.
            if (IsDone())
                return true;
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(1)));
        }
    }
}

void HttpTransfer::Abandon()
{
    StopWorker();
    // This also covers a thread that never started: without it GetFailureText would keep returning
    // an empty text.
    if (mBackground)
        mWorkerDone.store(true, std::memory_order_release);
    if (mConnection != nullptr)
        mConnection->Close();
    mDone = true;
}

std::string HttpTransfer::GetFailureText() const
{
    if (mConnection == nullptr)
        return "no connection";
    // The connection still belongs to the running worker, so its text is not read yet.
    if (mBackground && !mWorkerDone.load(std::memory_order_acquire))
        return std::string();
    return mConnection->GetFailureText();
}

bool HttpTransfer::Step()
{
    if (mDeferredSend) {
        if (mConnection->GetState() != HTTPConnection::Opened && mConnection->GetState() != HTTPConnection::Sent &&
            mConnection->GetState() != HTTPConnection::Error) {
            mConnection->PollConnect();
            // Only an error ends the exchange here; an open that has just succeeded is picked up
            // by the next Step, which sends.
            return mConnection->GetState() == HTTPConnection::Error;
        }
        if (mConnection->GetState() == HTTPConnection::Opened) {
            // Cleared so that the body goes out once; reading begins with the next Step.
            mDeferredSend = false;
            mConnection->Send(mDeferredBody);
            return false;
        }
    }
    if (mConnection->GetState() == HTTPConnection::Error)
        return true;
    return mConnection->Receive(mData);
}

bool HttpTransfer::IsFailed() const { return mConnection == nullptr || mConnection->GetState() == HTTPConnection::Error; }

// The pointer leads into mData and is no longer this transfer's after TakeData.
const uint8_t* HttpTransfer::GetData() const { return mData.empty() ? nullptr : mData.data(); }

int32_t HttpTransfer::GetSize() const { return static_cast<int32_t>(mData.size()); }

std::vector<uint8_t> HttpTransfer::TakeData()
{
    std::vector<uint8_t> data;
    // The swap leaves mData empty, so GetData then gives null and GetSize 0, while IsDone stays as
    // it was.
    data.swap(mData);
    return data;
}

int32_t HttpTransfer::GetStatusCode() const { return mConnection != nullptr ? mConnection->GetStatusCode() : 0; }

std::wstring HttpTransfer::GetErrorText() const
{
    return mConnection != nullptr ? mConnection->GetErrorText() : std::wstring();
}

int32_t HttpTransfer::GetReceivedSize() const { return mConnection != nullptr ? mConnection->GetReceivedSize() : 0; }

int32_t HttpTransfer::GetContentLength() const { return mConnection != nullptr ? mConnection->GetContentLength() : 0; }

} // namespace Ro3
