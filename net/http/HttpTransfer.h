#pragma once
// One request on a connection, polled once a frame until IsDone. A transfer
// made with deferred send first waits for a non-blocking open; otherwise the
// request is written at construction. A transfer on a connection of its own
// (the downloads' form) runs the exchange on a thread of its own from its first
// IsDone on, so a large answer arrives at the network's pace however seldom its
// owner polls; IsDone then only looks whether that thread has finished.
#include "core/text/String.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace Ro3 {

class HTTPConnection;

class HttpTransfer {
public:
    // Sends at once; the connection is not taken.
    HttpTransfer(HTTPConnection* connection, const String& body);
    // Sends once the connection's non-blocking open is done; with ownsConnection
    // the transfer closes and deletes the connection at the end.
    HttpTransfer(HTTPConnection* connection, const String& body, bool deferredSend, bool ownsConnection);
    // One request on a connection of its own (opened without blocking, closed
    // and deleted with the transfer) to host, port and path, through the proxy
    // when proxyHost is not empty; an empty body is a GET.
    HttpTransfer(const String& host, int32_t port, const String& path, const String& body, const String& proxyHost,
                 int32_t proxyPort);
    // A connection still waiting for this transfer's answer is closed, so that a
    // late answer is never taken for the next request's.
    virtual ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    virtual bool IsDone();
    // IsDone, waiting on the socket (poll, no spinning) up to budgetMs for the
    // exchange to end; true when it has.
    bool WaitUntilDone(int32_t budgetMs);
    // Ends the exchange where it stands: the worker (if any) is stopped and the
    // connection closed. The status and sizes read so far stay.
    void Abandon();
    // Why the exchange ended without an answer (empty when it did not fail).
    std::string GetFailureText() const;
    bool IsInBackground() const { return mBackground; }
    virtual bool IsFailed() const;
    // The answer body, or null while there is none.
    virtual const uint8_t* GetData() const;
    virtual int32_t GetSize() const;
    // The answer body moved out: the transfer keeps none afterwards.
    std::vector<uint8_t> TakeData();
    // While a worker runs, only the connection's received size may be read.
    virtual HTTPConnection* GetConnection() const { return mConnection; }
    virtual int32_t GetStatusCode() const;
    virtual std::wstring GetErrorText() const;
    virtual int32_t GetReceivedSize() const;
    virtual int32_t GetContentLength() const;

private:
    static HTTPConnection* MakeConnection(const String& host, int32_t port, const String& path, const String& proxyHost,
                                          int32_t proxyPort);

    // One step of the exchange; true when it is over.
    bool Step();
    void WorkerMain();
    void StopWorker();

    HTTPConnection* mConnection;
    bool mOwnsConnection;
    String mDeferredBody;
    bool mDeferredSend;
    std::vector<uint8_t> mData;
    bool mDone;
    bool mBackground;
    std::thread mWorker;
    std::atomic<bool> mWorkerDone;
    std::atomic<bool> mStopWorker;
};

} // namespace Ro3
