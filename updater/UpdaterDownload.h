#pragma once
// Fetches one URL at a time over the engine's HTTP client, with up to three
// attempts: step by step (Start, then Poll once a round) or waiting (Download,
// Exists). A 404 answer is final; any other failure (no connection, another
// status, an empty answer) is tried again. Each try and the reason it failed go
// to the updater log. A try ends after two minutes, or earlier when its answer
// brings fewer than 4 KiB in half a minute.
#include "core/text/String.h"
#include "net/http/HTTPConnection.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Ro3 {

class HttpTransfer;

class UpdaterDownload {
public:
    static constexpr int32_t kAttempts = 3;

    UpdaterDownload();
    ~UpdaterDownload();
    UpdaterDownload(const UpdaterDownload&) = delete;
    UpdaterDownload& operator=(const UpdaterDownload&) = delete;

    // Every later request goes through this proxy; an empty host goes direct.
    void SetProxy(const String& host, int32_t port);
    // The largest answer body taken (the client's 16 MiB by default).
    void SetBodyCap(size_t cap) { mBodyCap = cap; }
    // The clock of the time and progress limits of later tries (milliseconds;
    // null for the steady clock); it is read from the transfer's own thread.
    void SetClock(HTTPConnection::Clock clock) { mClock = std::move(clock); }

    // Prepares a request without sending it; false when the URL is unusable.
    bool Start(const String& url, const String& body);
    // One step; true when the request is finished, ok telling success. The
    // data stays valid until the next request or the downloader's end.
    bool Poll(bool& ok, const uint8_t*& data, int32_t& size);
    // One request, waiting for its answer.
    bool Download(const String& url, const String& body, const uint8_t*& data, int32_t& size);
    // Whether the server answers the URL (without scheme) with status 200; the
    // body is not read.
    bool Exists(const String& url);

    // host[:port]/path, "http://" removed first when asked: false when there is
    // no "/" after the host; a port below 1 is 80, one above 65535 unusable.
    // What ended a try that brought no answer: the connection's reason, the
    // status, or an empty answer.
    static std::string DescribeFailure(const HttpTransfer& transfer);

    static bool SplitUrl(const String& url, bool removeScheme, String& host, int32_t& port, String& path);

    const String& GetHost() const { return mHost; }
    int32_t GetPort() const { return mPort; }
    const String& GetPath() const { return mPath; }
    int32_t GetTriesLeft() const { return mTriesLeft; }

private:
    void NewTransfer(const String& body);
    // Waits in steps of at most 10 ms until the transfer is done (or, with
    // untilFirstBytes, has received anything).
    void Wait(bool untilFirstBytes);
    // Logs the end of a try that brought no answer.
    void LogFailedTry(int32_t attempt) const;

    std::unique_ptr<HttpTransfer> mTransfer;
    String mProxyHost;
    int32_t mProxyPort;
    String mHost;
    int32_t mPort;
    String mPath;
    String mBody;
    int32_t mTriesLeft;
    size_t mBodyCap;
    HTTPConnection::Clock mClock;
};

} // namespace Ro3
