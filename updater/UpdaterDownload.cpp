/*
 * Runs HTTP requests for the updater one after another, each try through a fresh HttpTransfer held
 * in mTransfer. The stepwise path is Start, then Poll until it returns true; Download and Exists
 * instead block in Wait. URLs are cut by SplitUrl, exchanges built by NewTransfer and bad tries
 * logged by LogFailedTry. The data pointer handed out belongs to mTransfer, so the next request on
 * the same object ends its validity.
 */
#include "updater/UpdaterDownload.h"

#include "net/http/HTTPConnection.h"
#include "net/http/HttpResponseReader.h"
#include "net/http/HttpTransfer.h"
#include "updater/UpdaterLog.h"

#include <string>

namespace Ro3 {

namespace {

String IntText(int64_t value)
{
    const std::string text = std::to_string(value);
    return String(static_cast<int32_t>(text.size()), text.data());
}

} // namespace

UpdaterDownload::UpdaterDownload()
    : mProxyPort(0), mPort(80), mTriesLeft(0), mBodyCap(HttpResponseReader::kDefaultBodyCap)
{
}

UpdaterDownload::~UpdaterDownload() = default;

void UpdaterDownload::SetProxy(const String& host, int32_t port)
{
    mProxyHost = host;
    mProxyPort = port;
}

bool UpdaterDownload::SplitUrl(const String& url, bool removeScheme, String& host, int32_t& port, String& path)
{
    String rest = url;
    if (removeScheme && rest.BeginsWithNoCase("http://"))
        rest = rest.MidFrom(7);
    const int32_t slash = rest.Find('/');
    if (slash <= 0)
        return false;
    String hostPart = String(slash, rest.GetText());
    path = rest.MidFrom(slash);
    port = 80;
    const int32_t colon = hostPart.Find(':', 1);
    if (colon > 0) {
        int64_t value = 0;
        const char* digits = hostPart.GetText() + colon + 1;
        // The bound inside the loop stops a long run of digits before it can overflow: the value
        // reaches 655359 at most. Reading ends at the first other character, so "host:" gives 0
        // and then port 80.
        while (*digits >= '0' && *digits <= '9' && value <= 65535)
            value = value * 10 + (*digits++ - '0');
        if (value > 65535)
            return false;
        port = value < 1 ? 80 : static_cast<int32_t>(value);
        hostPart = String(colon, hostPart.GetText());
    }
    host = hostPart;
    return true;
}

void UpdaterDownload::NewTransfer(const String& body)
{
    // The old exchange has to be gone before the new one is built; the assignment alone would
    // construct the new one first.
    mTransfer.reset();
    mTransfer = std::make_unique<HttpTransfer>(mHost, mPort, mPath, body, mProxyHost, mProxyPort);
    if (HTTPConnection* connection = mTransfer->GetConnection()) {
        connection->SetCaps(HttpResponseReader::kDefaultHeaderCap, mBodyCap);
        // What comes through here is small by nature: two minutes a try at most.
        connection->SetRequestTimeLimit(HTTPConnection::kDefaultRequestTimeLimitMs);
        if (mClock)
            connection->SetClock(mClock);
    }
}

void UpdaterDownload::Wait(bool untilFirstBytes)
{
    while (!mTransfer->WaitUntilDone(10)) {
        if (untilFirstBytes && mTransfer->GetReceivedSize() > 0)
            return;
    }
}

std::string UpdaterDownload::DescribeFailure(const HttpTransfer& transfer)
{
    std::string reason = transfer.GetFailureText();
    if (!reason.empty())
        return reason;
    const int32_t status = transfer.GetStatusCode();
    if (status != 200)
        return status > 0 ? "status " + std::to_string(status) : "no answer";
    return transfer.GetSize() > 0 ? std::string() : "empty answer";
}

// attempt counts from 0, the log from 1. This reads mTransfer, so it has to run before the
// transfer is reset.
void UpdaterDownload::LogFailedTry(int32_t attempt) const
{
    UpdaterLog(("try " + std::to_string(attempt + 1) + " of " + std::to_string(kAttempts) + " failed: " +
                DescribeFailure(*mTransfer))
                   .c_str());
}

bool UpdaterDownload::Start(const String& url, const String& body)
{
    // Locals take the parts first, so an unusable URL leaves the former request and its data
    // untouched.
    String host;
    String path;
    int32_t port = 80;
    if (!SplitUrl(url, true, host, port, path))
        return false;
    mTransfer.reset();
    mHost = host;
    mPort = port;
    mPath = path;
    mBody = body;
    mTriesLeft = kAttempts;
    return true;
}

bool UpdaterDownload::Poll(bool& ok, const uint8_t*& data, int32_t& size)
{
    ok = false;
    if (mTriesLeft < 1)
        return true;
    if (mTransfer == nullptr) {
        UpdaterLog("download http://" + mHost + ":" + IntText(mPort) + mPath + " try " +
                   IntText(kAttempts - mTriesLeft + 1));
        NewTransfer(mBody);
    }
    if (!mTransfer->IsDone())
        return false;
    if (!mTransfer->IsFailed() && mTransfer->GetSize() > 0 && mTransfer->GetStatusCode() == 200) {
        data = mTransfer->GetData();
        size = mTransfer->GetSize();
        ok = true;
    } else {
        LogFailedTry(kAttempts - mTriesLeft);
    }
    // A 404 takes the counter to 0 and the decrement below to -1, so the tests have to ask for
    // less than 1, not for 0.
    if (mTransfer->GetStatusCode() == 404)
        mTriesLeft = 0;
    --mTriesLeft;
    // After success or the last try the transfer stays, since data points into it. Otherwise it is
    // dropped, which makes the next Poll begin a new try.
    if (ok || mTriesLeft < 1)
        return true;
    mTransfer.reset();
    return false;
}

bool UpdaterDownload::Download(const String& url, const String& body, const uint8_t*& data, int32_t& size)
{
    data = nullptr;
    size = 0;
    if (!SplitUrl(url, true, mHost, mPort, mPath))
        return false;
    mBody = body;
    for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
        UpdaterLog("download " + url + " try " + IntText(attempt + 1));
        NewTransfer(body);
        Wait(false);
        const int32_t status = mTransfer->GetStatusCode();
        if (!mTransfer->IsFailed() && mTransfer->GetSize() >= 1 && status == 200) {
            data = mTransfer->GetData();
            size = mTransfer->GetSize();
            return true;
        }
        LogFailedTry(attempt);
        if (status == 404)
            break;
    }
    return false;
}

bool UpdaterDownload::Exists(const String& url)
{
    for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
        if (!SplitUrl(url, false, mHost, mPort, mPath))
            continue;
        UpdaterLog("look for " + url + " try " + IntText(attempt + 1));
        NewTransfer(String());
        Wait(true);
        // The body is not needed: the exchange ends where it stands.
        if (!mTransfer->IsDone())
            mTransfer->Abandon();
        const int32_t status = mTransfer->GetStatusCode();
        // The status alone decides here; an empty body still counts as found.
        if (status == 200)
            return true;
        LogFailedTry(attempt);
        if (status == 404)
            break;
    }
    return false;
}

} // namespace Ro3
